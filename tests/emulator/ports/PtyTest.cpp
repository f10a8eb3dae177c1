// The virtual printer on a real pseudo-terminal: the console's jobs and status readings through
// the slave side, the faults, and the terminal's link.
#include <ostream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "emulator/Support.h"
#include "emulator/doubles/Recorder.h"
#include "emulator/doubles/VirtualPrinter.h"
#include "emulator/ports/PtyPort.h"
#include "printer/VQ371.h"

namespace vq371::emu::test {
namespace {

using namespace std::chrono_literals;
using T = TVQ371;

// Generous: only a broken emulator waits this long.
constexpr auto kPatience = 10s;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One job as the console sends it: open the port, write, close.
void sendJob(const VirtualPrinter& printer, const std::string& bytes) {
    ConsoleSide port(printer.portPath());
    port.write(bytes);
}

TEST(VirtualPrinterJobs, LosesNoByteWrittenJustBeforeTheWriterCloses) {
    VirtualPrinter printer;
    for (std::size_t round = 0; round < 20; ++round) {
        std::string bytes(3000, 'a');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + round) % 26);
        sendJob(printer, bytes);
        ASSERT_TRUE(printer.waitForJobs(round + 1, kPatience)) << "round " << round;
        ASSERT_EQ(printer.jobs()[round], bytes) << "round " << round;
    }
}

TEST(VirtualPrinterJobs, KeepsStyleAcrossJobsAndCountsOffsetsPerJob) {
    VirtualPrinter printer;
    sendJob(printer, T::modoSublinhado(49) + "\r\n"); // "Invertido" leaves underline on
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    sendJob(printer, "x\x07\r\n");
    ASSERT_TRUE(printer.waitForJobs(2, kPatience));

    EXPECT_EQ(printer.transcript(),
              (std::vector<std::string>{at(0, "ESC - 1 — underline 1 dot"), at(3, "CR LF"),
                                        at(0, "TEXT 'x' [underline 1 dot]"), at(1, "UNKNOWN 07"),
                                        at(2, "CR LF")}));
    // Unknown offsets are positions in everything received.
    EXPECT_EQ(printer.unknownOffsets(), (std::vector<std::size_t>{6}));
    EXPECT_EQ(printer.received()[6], '\x07');
}

// Each sensor state as the three status queries see it: the raw answer bytes, and the
// transcript's account of them. (What the console makes of the bytes is the console's tests'.)
struct StatusCase {
    std::string name;
    PrinterState state;
    std::string answers; // to DLE EOT 1, 2 and 4
};

// Test names and messages show the row's name, not its bytes.
void PrintTo(const StatusCase& row, std::ostream* os) {
    *os << row.name;
}

std::vector<StatusCase> statusCases() {
    const auto state = [](bool drawerOpen, bool lidOpen, Paper paper, bool feedPressed) {
        PrinterState s;
        s.drawerOpen = drawerOpen;
        s.lidOpen = lidOpen;
        s.paper = paper;
        s.feedPressed = feedPressed;
        return s;
    };
    return {
        {"all_well", state(false, false, Paper::Ok, false), "\x16\x12\x12"},
        {"drawer_open", state(true, false, Paper::Ok, false), "\x12\x12\x12"},
        {"feed_pressed", state(false, false, Paper::Ok, true), "\x16\x1A\x12"},
        {"lid_open", state(false, true, Paper::Ok, false), "\x16\x36\x12"},
        {"lid_open_while_feed_held", state(false, true, Paper::Ok, true), "\x16\x36\x12"},
        {"paper_near_end", state(false, false, Paper::NearEnd, false), "\x16\x12\x1E"},
        {"paper_out", state(false, false, Paper::Out, false), "\x16\x12\x72"},
        {"everything_wrong", state(true, false, Paper::Out, true), "\x12\x1A\x72"},
    };
}

std::string hex(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

class StatusReading : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusReading, AnswersEachQueryWithTheStatesByte) {
    VirtualPrinter printer(GetParam().state);
    ConsoleSide link(printer.portPath());
    std::string answers;
    for (const std::string& query :
         {T::getStatusDrawer(), T::getStatusTampa(), T::getStatusPapel()}) {
        link.write(query);
        const auto byte = link.readByte(kPatience);
        ASSERT_TRUE(byte) << "no answer to DLE EOT " << int(query.back());
        answers += static_cast<char>(*byte);
    }
    EXPECT_EQ(answers, GetParam().answers);
    link.close();
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    const auto answer = [&](std::size_t i) {
        return hex(static_cast<std::uint8_t>(GetParam().answers[i]));
    };
    EXPECT_EQ(printer.transcript(),
              (std::vector<std::string>{at(0, "DLE EOT 1 → answered " + answer(0)),
                                        at(3, "DLE EOT 2 → answered " + answer(1)),
                                        at(6, "DLE EOT 4 → answered " + answer(2))}));
}

INSTANTIATE_TEST_SUITE_P(States, StatusReading, ::testing::ValuesIn(statusCases()),
                         [](const auto& row) { return row.param.name; });

// Reads exactly `count` bytes, or what came before the patience ran out.
std::string readBytes(const ConsoleSide& link, std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
        const auto byte = link.readByte(kPatience);
        if (!byte)
            break;
        bytes += static_cast<char>(*byte);
    }
    return bytes;
}

// The queries other than DLE EOT 1, 2 and 4, each with its raw answer in one state (drawer
// open, paper near its end). After each answer, DLE EOT 1's answer must come next: a query
// that answers more bytes than it should shows as a wrong answer rather than a wait.
TEST(VirtualPrinterAnswers, AnswersErrorStatusTransmitStatusAndPrinterInfo) {
    PrinterState state;
    state.drawerOpen = true;
    state.paper = Paper::NearEnd;
    VirtualPrinter printer(state);
    ConsoleSide link(printer.portPath());
    const std::string drawerOpen = "\x12"; // DLE EOT 1's answer in this state
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x10\x04\x03", "\x12"}, // error status: no error
        {"\x1dr\x01", "\x03"},    // paper near end
        {"\x1dr1", "\x03"},
        {"\x1dr\x02", std::string(1, '\0')}, // drawer pin low: open
        {"\x1dr\x07", ""},                   // no such status
        {"\x1dI\x01", std::string(1, '\x20')},
        {"\x1dI2", "\x02"}, // autocutter fitted
        {"\x1dI\x03", std::string(1, '\x21')},
        {"\x1dI\x42", std::string("_VQ Systems", 11) + '\0'},
        {"\x1dI\x43", std::string("_VQ-371", 7) + '\0'},
        {"\x1dI\x04", ""},
    };
    for (const auto& [query, answer] : cases) {
        link.write(query);
        EXPECT_EQ(readBytes(link, answer.size()), answer)
            << "query " << ::testing::PrintToString(query);
        link.write("\x10\x04\x01");
        EXPECT_EQ(readBytes(link, 1), drawerOpen) << "after " << ::testing::PrintToString(query);
    }
    link.close();
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    const auto lines = printer.transcript();
    EXPECT_TRUE(contains(lines, at(0, "DLE EOT 3 → answered 12")));
    EXPECT_TRUE(contains(lines, at(6, "GS r 1 → answered 03")));
    EXPECT_TRUE(contains(lines, at(24, "GS r 7 → not answered")));
    EXPECT_TRUE(printer.unknownOffsets().empty());
}

// GS a: the four bytes at once, then one answer per change of an enabled group, none for a
// change of a group left off. Bytes: drawer bit 2, off-line bit 3, lid bit 5, feed bit 6 in the
// first; paper near end bits 0-1 and out bits 2-3 in the third.
TEST(VirtualPrinterAnswers, AutomaticStatusBackFollowsTheStateChanges) {
    VirtualPrinter printer;
    ConsoleSide link(printer.portPath());
    link.write("\x1d"
               "a\x01"); // the drawer only
    EXPECT_EQ(readBytes(link, 4), std::string("\x14\0\0\0", 4));
    PrinterState state;
    state.paper = Paper::NearEnd; // not enabled: no answer
    printer.setState(state);
    state.drawerOpen = true;
    printer.setState(state);
    EXPECT_EQ(readBytes(link, 4), std::string("\x10\0\x03\0", 4));

    link.write("\x1d"
               "a\x0f");
    EXPECT_EQ(readBytes(link, 4), std::string("\x10\0\x03\0", 4));
    state.lidOpen = true;
    printer.setState(state);
    EXPECT_EQ(readBytes(link, 4), std::string("\x38\0\x03\0", 4));
    state.lidOpen = false;
    state.paper = Paper::Out;
    printer.setState(state);
    EXPECT_EQ(readBytes(link, 4), std::string("\x18\0\x0f\0", 4));

    // Out of paper the printer keeps GS a 0 until paper is loaded, which is still reported.
    link.write(std::string("\x1d"
                           "a\x00",
                           3));
    state.paper = Paper::Ok;
    printer.setState(state);
    EXPECT_EQ(readBytes(link, 4), std::string("\x10\0\0\0", 4));
    // Off now: a change sends nothing, so the next bytes are DLE EOT 4's answer.
    ASSERT_TRUE(printer.waitForReceived(9, kPatience));
    state.drawerOpen = false;
    printer.setState(state);
    link.write("\x10\x04\x04");
    EXPECT_EQ(readBytes(link, 1), "\x12");
}

// Whether an answer came: by the time the printer reports the query's bytes received, it has
// written any answer to them, so the byte is there to read at once.
std::optional<std::uint8_t> answerTo(const VirtualPrinter& printer, const ConsoleSide& link,
                                     std::size_t receivedSoFar) {
    EXPECT_TRUE(printer.waitForReceived(receivedSoFar, kPatience));
    return link.readByte(0ms);
}

TEST(VirtualPrinterStatus, FollowsStateAndFaultChangesWhileRunning) {
    VirtualPrinter printer;
    ConsoleSide link(printer.portPath());
    link.write(T::getStatusPapel());
    EXPECT_EQ(link.readByte(kPatience), 0x12);
    PrinterState out;
    out.paper = Paper::Out;
    printer.setState(out);
    link.write(T::getStatusPapel());
    EXPECT_EQ(link.readByte(kPatience), 0x72);
    Faults silent;
    silent.noAnswer = true;
    printer.setFaults(silent);
    link.write(T::getStatusPapel());
    EXPECT_EQ(answerTo(printer, link, 9), std::nullopt);
}

TEST(VirtualPrinterStatus, AnswersWhenTheQuerysLastByteArrives) {
    VirtualPrinter printer;
    ConsoleSide link(printer.portPath());
    link.write("\x10\x04");
    EXPECT_EQ(answerTo(printer, link, 2), std::nullopt) << "answered before the query was whole";
    link.write("\x01");
    EXPECT_EQ(link.readByte(kPatience), 0x16);
}

TEST(VirtualPrinterFaults, NoAnswerLeavesTheReaderToItsTimeout) {
    Faults faults;
    faults.noAnswer = true;
    VirtualPrinter printer({}, faults);
    ConsoleSide link(printer.portPath());
    link.write(T::getStatusDrawer());
    EXPECT_EQ(answerTo(printer, link, 3), std::nullopt);
    link.close();
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    EXPECT_EQ(printer.transcript(), (std::vector<std::string>{at(0, "DLE EOT 1 → not answered")}));
}

TEST(VirtualPrinterFaults, AnswerDelayHoldsTheAnswerBack) {
    constexpr auto kDelay = 1000ms;
    Faults faults;
    faults.answerDelayMs = static_cast<int>(kDelay.count());
    VirtualPrinter printer({}, faults);
    ConsoleSide link(printer.portPath());
    const auto asked = std::chrono::steady_clock::now();
    link.write(T::getStatusDrawer());
    EXPECT_EQ(link.readByte(kPatience), 0x16);
    // The printer sleeps the whole delay after the query has reached it.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, kDelay - 50ms);
}

TEST(VirtualPrinterFaults, ExtraBytesFollowTheAnswerAndAPurgeDropsThem) {
    Faults faults;
    faults.extraBytes = 3;
    VirtualPrinter printer({}, faults);
    ConsoleSide link(printer.portPath());
    link.write(T::getStatusDrawer());
    std::string answer;
    for (int i = 0; i < 4; ++i) {
        const auto byte = link.readByte(kPatience);
        ASSERT_TRUE(byte) << "only " << i << " bytes came";
        answer += static_cast<char>(*byte);
    }
    EXPECT_EQ(answer, "\x16\x7A\x7A\x7A");

    link.write(T::getStatusTampa());
    EXPECT_EQ(link.readByte(kPatience), 0x12); // only the first byte counts
    link.purge();
    link.write(T::getStatusPapel());
    EXPECT_EQ(link.readByte(kPatience), 0x12) << "an extra byte of the last answer was read";
    link.close();
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    EXPECT_TRUE(contains(printer.transcript(), at(0, "DLE EOT 1 → answered 16 and 3 more bytes")));
}

// A console that sends queries and never reads the answers: the printer keeps taking bytes
// (answers that do not fit into the terminal are lost, as on a serial line).
TEST(VirtualPrinterStatus, KeepsTakingBytesFromAConsoleThatNeverReads) {
    VirtualPrinter printer;
    const int fd = ::open(printer.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const UniqueFd port(fd);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    std::string queries;
    for (int i = 0; i < 100000; ++i)
        queries += T::getStatusDrawer();
    std::string_view left = queries;
    while (!left.empty()) {
        pollfd p{fd, POLLOUT, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the printer stopped taking bytes";
        const ssize_t n = ::write(fd, left.data(), left.size());
        ASSERT_TRUE(n > 0 || errno == EAGAIN);
        if (n > 0)
            left.remove_prefix(static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(printer.waitForReceived(queries.size(), kPatience));
}

// The terminal's link: what the operator types into the console's port box.
class PtyLink : public ::testing::Test {
protected:
    TempDir dir;
    std::string link = (dir.path() / "vq371").string();
    Controls controls{{}, {}};
    Recorder recorder;
    Session session{controls, recorder, {&recorder.transcriber()}};
};

TEST_F(PtyLink, PointsToTheTerminalAndGoesWithIt) {
    {
        PtyPort port(session, controls, link);
        EXPECT_EQ(std::filesystem::read_symlink(link), port.devicePath());
        ConsoleSide(link).write("via the link");
        EXPECT_TRUE(recorder.waitForReceived(12, kPatience));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(recorder.received(), "via the link");
}

TEST_F(PtyLink, ReplacesALinkLeftBehind) {
    std::filesystem::create_symlink("/dev/pts/9999", link);
    PtyPort port(session, controls, link);
    EXPECT_EQ(std::filesystem::read_symlink(link), port.devicePath());
}

TEST_F(PtyLink, LeavesAnOrdinaryFileAlone) {
    std::ofstream(link) << "not mine";
    EXPECT_THROW(PtyPort(session, controls, link), Error);
    std::ifstream in(link);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not mine");
}

} // namespace
} // namespace vq371::emu::test
