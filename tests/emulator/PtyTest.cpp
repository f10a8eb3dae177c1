// The virtual printer on a real pseudo-terminal: the console's jobs and status readings through
// the slave side, the faults, and the terminal's link.
#include <ostream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "ConsoleJobs.h"
#include "Support.h"
#include "emulator/PtyPort.h"
#include "emulator/Recorder.h"
#include "emulator/VirtualPrinter.h"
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
    // The port closes when `port` leaves scope at the end of this function, and that close is what
    // marks the job's end for the printer.
    ConsoleSide port(printer.portPath());
    port.write(bytes);
}

// Waiting for i + 1 jobs before the next send keeps index i of jobs() matched to the sample just
// sent. The checks after the loop then confirm that no byte of any sample was transcribed as
// unknown.
TEST(VirtualPrinterJobs, RecordsEveryButtonsJobWholeWithNoUnknownSequence) {
    VirtualPrinter printer;
    const auto jobs = samples::consoleJobs();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        sendJob(printer, jobs[i].bytes);
        ASSERT_TRUE(printer.waitForJobs(i + 1, kPatience)) << jobs[i].name;
        EXPECT_EQ(printer.jobs()[i], jobs[i].bytes) << jobs[i].name;
    }
    EXPECT_TRUE(printer.unknownOffsets().empty());
    for (const std::string& line : printer.transcript())
        EXPECT_EQ(line.find("UNKNOWN"), std::string::npos) << line;
}

// Byte i of round r is 'a' + (i * 7 + r) % 26, so round 0 starts "ah" and round 1 starts "bi".
// Every round differs from the one before, and a byte left over from an earlier round would fail
// the equality. Twenty rounds repeat the write-then-close race.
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

// The port stays open between the two writes, so the job boundary here comes only from the quiet
// gap. kPatience of 10 s is well above that second.
TEST(VirtualPrinterJobs, EndsAJobAfterASecondOfQuietWhileThePortStaysOpen) {
    VirtualPrinter printer;
    ConsoleSide port(printer.portPath());
    port.write("abc");
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    port.write("de");
    ASSERT_TRUE(printer.waitForJobs(2, kPatience));
    EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"abc", "de"}));
}

// Worked offsets: the first job is 5 bytes, with the 3-byte underline sequence at 0 and CR LF at
// 3. Transcript offsets restart per job, so 'x' and BEL sit at 0 and 1 there. Counted over
// everything received, 'x' is at 5 and BEL at 6.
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
    // received() keeps the raw bytes of all jobs back to back, so index 6 is the BEL of the second
    // job.
    EXPECT_EQ(printer.received()[6], '\x07');
}

// The console's reading: purge, query, one byte within 500 ms, per label; no paper query when
// the lid answers 36.
struct Labels {
    // The four strings the console displays for the drawer, feed button, lid and paper.
    std::string pulso, feed, tampa, papel;
    // The defaulted comparison is memberwise over all four labels, which is what EXPECT_EQ against
    // a row needs.
    bool operator==(const Labels&) const = default;
};

// Lets gtest print both sides of a failed label comparison, separated by " / ".
std::ostream& operator<<(std::ostream& os, const Labels& l) {
    return os << l.pulso << " / " << l.feed << " / " << l.tampa << " / " << l.papel;
}

// Each ask purges pending input first, so a late or extra byte from an earlier query is not taken
// as this answer. A missing answer becomes 0 and is decoded like any other byte. The lid answer is
// read once and used both for its label and for the skip below.
Labels readStatus(const ConsoleSide& link) {
    const auto ask = [&link](const std::string& query) {
        link.purge();
        link.write(query);
        return static_cast<std::int32_t>(link.readByte(500ms).value_or(0));
    };
    Labels l;
    l.pulso = T::statusDrawerOn(ask(T::getStatusDrawer())) ? "Fechada/Sem" : "Aberta";
    l.feed = T::statusBotaoFeedPressed(ask(T::getStatusBotaoFeed())) ? "ON" : "OFF";
    const std::int32_t lid = ask(T::getStatusTampa());
    l.tampa = T::statusTampa(lid) ? "Fechada" : "Aberta";
    // With the lid open no paper query is sent. That is why the lid_open rows expect only three
    // transcript lines.
    if (lid == 0x36)
        l.papel = "-";
    else
        l.papel = T::statusPapel(ask(T::getStatusPapel())) ? "Com Papel" : "Sem Papel";
    return l;
}

struct StatusCase {
    std::string name;
    PrinterState state;
    Labels labels;
    // Drawer, feed, lid, then paper query, in the order readStatus sends them.
    std::vector<std::string> answers; // transcript lines of the queries
};

// Test names and messages show the row's name, not its bytes.
void PrintTo(const StatusCase& row, std::ostream* os) {
    *os << row.name;
}

std::vector<StatusCase> statusCases() {
    // Arguments are positional: drawer open, lid open, paper, feed pressed. The rows below must
    // keep that order.
    const auto state = [](bool drawerOpen, bool lidOpen, Paper paper, bool feedPressed) {
        PrinterState s;
        s.drawerOpen = drawerOpen;
        s.lidOpen = lidOpen;
        s.paper = paper;
        s.feedPressed = feedPressed;
        return s;
    };
    // The feed and lid queries give identical lines with the same answer a2. Each query is three
    // bytes, so the lines sit at offsets 0, 3, 6 and 9. A null a4 means the paper query is never
    // sent.
    const auto answers = [](const char* a1, const char* a2, const char* a4) {
        std::vector<std::string> lines = {at(0, std::string("DLE EOT 1 → answered ") + a1),
                                          at(3, std::string("DLE EOT 2 → answered ") + a2),
                                          at(6, std::string("DLE EOT 2 → answered ") + a2)};
        if (a4)
            lines.push_back(at(9, std::string("DLE EOT 4 → answered ") + a4));
        return lines;
    };
    // The lid_open_while_feed_held row shows that the lid answer 36 hides the feed button: the
    // shared answer is the same as with feed released, so the label reads OFF.
    return {
        {"all_well",
         state(false, false, Paper::Ok, false),
         {"Fechada/Sem", "OFF", "Fechada", "Com Papel"},
         answers("16", "12", "12")},
        {"drawer_open",
         state(true, false, Paper::Ok, false),
         {"Aberta", "OFF", "Fechada", "Com Papel"},
         answers("12", "12", "12")},
        {"feed_pressed",
         state(false, false, Paper::Ok, true),
         {"Fechada/Sem", "ON", "Fechada", "Com Papel"},
         answers("16", "1A", "12")},
        {"lid_open",
         state(false, true, Paper::Ok, false),
         {"Fechada/Sem", "OFF", "Aberta", "-"},
         answers("16", "36", nullptr)},
        {"lid_open_while_feed_held",
         state(false, true, Paper::Ok, true),
         {"Fechada/Sem", "OFF", "Aberta", "-"},
         answers("16", "36", nullptr)},
        {"paper_near_end",
         state(false, false, Paper::NearEnd, false),
         {"Fechada/Sem", "OFF", "Fechada", "Com Papel"},
         answers("16", "12", "1E")},
        {"paper_out",
         state(false, false, Paper::Out, false),
         {"Fechada/Sem", "OFF", "Fechada", "Sem Papel"},
         answers("16", "12", "72")},
        {"everything_wrong",
         state(true, false, Paper::Out, true),
         {"Aberta", "ON", "Fechada", "Sem Papel"},
         answers("12", "1A", "72")},
    };
}

class StatusReading : public ::testing::TestWithParam<StatusCase> {};

// Closing the link ends the job at once instead of after the quiet gap, so the transcript holds
// every query line when it is compared.
TEST_P(StatusReading, GivesTheLabelsTheConsolePredicts) {
    VirtualPrinter printer(GetParam().state);
    ConsoleSide link(printer.portPath());
    EXPECT_EQ(readStatus(link), GetParam().labels);
    link.close();
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    EXPECT_EQ(printer.transcript(), GetParam().answers);
}

// The parameter's name becomes the test name, so row names must stay letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(States, StatusReading, ::testing::ValuesIn(statusCases()),
                         [](const auto& test) { return test.param.name; });

// State and faults are changed on a running printer. Paper ok answers 0x12 and paper out answers
// 0x72; once noAnswer is set, the third query gets nothing within 500 ms.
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
    EXPECT_EQ(link.readByte(500ms), std::nullopt);
}

// Only the first two bytes of the drawer query are sent. Waiting until the printer has received
// both makes the 100 ms silence meaningful. The third byte completes the query, and the all-well
// drawer answer 0x16 follows.
TEST(VirtualPrinterStatus, AnswersWhenTheQuerysLastByteArrives) {
    VirtualPrinter printer;
    ConsoleSide link(printer.portPath());
    link.write("\x10\x04");
    ASSERT_TRUE(printer.waitForReceived(2, kPatience));
    EXPECT_EQ(link.readByte(100ms), std::nullopt) << "answered before the query was whole";
    link.write("\x01");
    EXPECT_EQ(link.readByte(kPatience), 0x16);
}

TEST(VirtualPrinterFaults, NoAnswerLeavesTheReaderToItsTimeout) {
    Faults faults;
    faults.noAnswer = true;
    VirtualPrinter printer({}, faults);
    ConsoleSide link(printer.portPath());
    link.write(T::getStatusDrawer());
    EXPECT_EQ(link.readByte(500ms), std::nullopt);
    link.close();
    // The transcript must record the query as not answered, not omit it.
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    EXPECT_EQ(printer.transcript(), (std::vector<std::string>{at(0, "DLE EOT 1 → not answered")}));
}

TEST(VirtualPrinterFaults, AnswerDelayHoldsTheAnswerBack) {
    Faults faults;
    faults.answerDelayMs = 400;
    VirtualPrinter printer({}, faults);
    ConsoleSide link(printer.portPath());
    link.write(T::getStatusDrawer());
    // The 400 ms delay has not elapsed at 150 ms. The second read then waits out the rest within
    // kPatience.
    EXPECT_EQ(link.readByte(150ms), std::nullopt) << "answered before the delay";
    EXPECT_EQ(link.readByte(kPatience), 0x16);
}

// With three extra bytes, each answer is followed by three 0x7A bytes, so the first query's four
// reads drain them all.
TEST(VirtualPrinterFaults, ExtraBytesFollowTheAnswerAndAPurgeDropsThem) {
    Faults faults;
    faults.extraBytes = 3;
    VirtualPrinter printer({}, faults);
    ConsoleSide link(printer.portPath());
    link.write(T::getStatusDrawer());
    std::string answer;
    for (int i = 0; i < 4; ++i)
        answer += static_cast<char>(link.readByte(kPatience).value_or(0));
    EXPECT_EQ(answer, "\x16\x7A\x7A\x7A");

    link.write(T::getStatusTampa());
    EXPECT_EQ(link.readByte(kPatience), 0x12); // only the first byte counts
    // Only the lid answer was read, so its three extra bytes are still pending. The purge drops
    // them, letting the paper query's own answer be read next.
    link.purge();
    link.write(T::getStatusPapel());
    EXPECT_EQ(link.readByte(kPatience), 0x12) << "an extra byte of the last answer was read";
    link.close();
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    EXPECT_TRUE(contains(printer.transcript(), at(0, "DLE EOT 1 → answered 16 and 3 more bytes")));
}

// Of the 20 bytes written, only the first 10 are received and recorded as the job. The printer
// then closes its side, which poll reports as POLLHUP even though only POLLIN was requested.
TEST(VirtualPrinterFaults, HangupClosesTheTerminalAfterTheGivenBytes) {
    Faults faults;
    faults.hangupAfter = 10;
    VirtualPrinter printer({}, faults);
    ConsoleSide port(printer.portPath());
    port.write("0123456789abcdefghij");
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    EXPECT_EQ(printer.jobs()[0], "0123456789");
    EXPECT_EQ(printer.received(), "0123456789");

    pollfd p{port.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
}

// The terminal's link: what the operator types into the console's port box.
class PtyLink : public ::testing::Test {
protected:
    TempDir dir;
    // Members initialize in declaration order, so dir must come before link, which is built from
    // dir.path().
    std::string link = (dir.path() / "vq371").string();
    Controls controls{{}, {}};
    Recorder recorder;
    // Declared after controls and recorder because the session is built from both.
    Session session{controls, recorder};
};

TEST_F(PtyLink, PointsToTheTerminalAndGoesWithIt) {
    {
        // The port lives only in this block; its destruction at the closing brace must remove the
        // link. The 12 bytes awaited are the length of "via the link".
        PtyPort port(session, controls, link);
        EXPECT_EQ(std::filesystem::read_symlink(link), port.devicePath());
        ConsoleSide(link).write("via the link");
        EXPECT_TRUE(recorder.waitForReceived(12, kPatience));
    }
    // symlink_status does not follow the link, so even a dangling link left behind would still
    // count as existing here.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(recorder.received(), "via the link");
}

TEST_F(PtyLink, ReplacesALinkLeftBehind) {
    // A stale link is planted first; constructing the port must replace it with one to its own
    // terminal.
    std::filesystem::create_symlink("/dev/pts/9999", link);
    PtyPort port(session, controls, link);
    EXPECT_EQ(std::filesystem::read_symlink(link), port.devicePath());
}

TEST_F(PtyLink, LeavesAnOrdinaryFileAlone) {
    std::ofstream(link) << "not mine";
    // The constructor must refuse with system_error, and the file's text must stay as written.
    EXPECT_THROW(PtyPort(session, controls, link), std::system_error);
    std::ifstream in(link);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not mine");
}

} // namespace
} // namespace vq371::emu::test
