// The serial link against real pseudo-terminals, other device files and the virtual printer.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include "channels/Interrupt.h"
#include "channels/PosixComPorts.h"
#include "emulator/doubles/VirtualPrinter.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/HeldLine.h"
#include "support/Pty.h"

namespace vq371 {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

std::string allBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

// Sets the line as the system would have it before the link opens.
void setLine(const PtyPair& pty, void (*change)(termios&)) {
    termios t = pty.slaveTermios();
    change(t);
    ASSERT_EQ(::tcsetattr(pty.masterFd(), TCSANOW, &t), 0);
}

void expectSameTermios(const termios& got, const termios& want) {
    EXPECT_EQ(got.c_iflag, want.c_iflag);
    EXPECT_EQ(got.c_oflag, want.c_oflag);
    EXPECT_EQ(got.c_cflag, want.c_cflag);
    EXPECT_EQ(got.c_lflag, want.c_lflag);
    EXPECT_EQ(cfgetospeed(&got), cfgetospeed(&want));
    for (int i = 0; i < NCCS; ++i)
        EXPECT_EQ(got.c_cc[i], want.c_cc[i]) << "c_cc[" << i << "]";
}

class LinkOnPty : public ::testing::Test {
protected:
    void connect() { ASSERT_TRUE(link.connect(fromUtf8(pty.slavePath()))); }

    PtyPair pty;
    PosixSerialLink link;
};

TEST_F(LinkOnPty, EveryByteCrossesUnchangedInBothDirections) {
    // Without software handshake on the line, so that 11 and 13 are ordinary bytes too.
    setLine(pty, [](termios& t) { t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF); });
    connect();
    const std::string all = allBytes();

    link.sendString(all);
    EXPECT_EQ(pty.readExactly(all.size()), all) << "the line added or changed bytes on output";

    pty.write(all);
    std::string got;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto b = link.recvByte(5000);
        ASSERT_TRUE(b.has_value()) << "byte " << i << " did not arrive";
        got += static_cast<char>(*b);
    }
    EXPECT_EQ(got, all);
    EXPECT_EQ(pty.readWritten(), "") << "the line echoed what it received";
}

TEST_F(LinkOnPty, RawWhileOpenHandshakeAndSpeedKeptFormerSettingsBackAfterClose) {
    setLine(pty, [](termios& t) {
        t.c_cflag |= CRTSCTS;
        t.c_iflag |= IXON | IXOFF;
        cfsetispeed(&t, B19200);
        cfsetospeed(&t, B19200);
    });
    const termios former = pty.slaveTermios();
    connect();

    const termios open = pty.slaveTermios();
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(open.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(open.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B19200));

    link.close();
    expectSameTermios(pty.slaveTermios(), former);
}

// The line's VMIN decides when poll() calls a raw tty readable and whether an empty read says 0.
class LinkOnPtyWithVmin : public LinkOnPty, public ::testing::WithParamInterface<cc_t> {};

TEST_P(LinkOnPtyWithVmin, OneByteIsReceivedAsSoonAsItArrives) {
    const cc_t vmin = GetParam();
    termios t = pty.slaveTermios();
    t.c_cc[VMIN] = vmin;
    t.c_cc[VTIME] = 0;
    ASSERT_EQ(::tcsetattr(pty.masterFd(), TCSANOW, &t), 0);
    connect();

    std::thread printer([this] {
        std::this_thread::sleep_for(100ms);
        pty.write("\x12");
    });
    const auto b = link.recvByte(5000);
    printer.join();
    EXPECT_EQ(b, std::optional<std::uint8_t>(0x12));
    link.close();
    EXPECT_EQ(pty.slaveTermios().c_cc[VMIN], vmin) << "the former VMIN was not restored";
}

INSTANTIATE_TEST_SUITE_P(FormerVmin, LinkOnPtyWithVmin, ::testing::Values(0, 1, 5),
                         [](const auto& row) { return "Vmin" + std::to_string(row.param); });

TEST_F(LinkOnPty, ReceiveTellsNoByteApartFromAZeroByte) {
    connect();
    EXPECT_EQ(link.recvByte(50), std::nullopt);
    pty.write(std::string(1, '\0'));
    EXPECT_EQ(link.recvByte(5000), std::optional<std::uint8_t>(0));
    EXPECT_EQ(link.recvByte(50), std::nullopt);
}

TEST_F(LinkOnPty, ConnectDiscardsEarlierInputButNotTheJobJustWritten) {
    // A line that echoes would send the stale bytes back to the printer before the link opens.
    setLine(pty, [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ECHO); });
    // The COM channel has just written and closed the port; the printer has not read it yet,
    // and more of it than the printer side's line buffer holds still waits in the pty.
    const std::string job = std::string(8000, 'x') + "Lendo Status...\r\n";
    PosixComPorts ports;
    auto device = ports.open(fromUtf8(pty.slavePath()));
    device->write(job);
    device->close();
    device.reset();
    pty.write("stale");

    connect();
    pty.write("\x16");
    EXPECT_EQ(link.recvByte(5000), std::optional<std::uint8_t>(0x16));
    EXPECT_EQ(pty.readWritten(), job);
}

TEST_F(LinkOnPty, PurgeDiscardsTheRestOfAnAnswerButNotWhatWasSent) {
    connect();
    pty.write("\x16\xAA\xBB");
    EXPECT_EQ(link.recvByte(5000), std::optional<std::uint8_t>(0x16));
    // More than the printer side's line buffer holds: the rest waits in the pty, where a
    // flush of our output would reach it.
    const std::string sent = std::string(8000, 'x') + "\x10\x04\x02";
    link.sendString(sent);
    link.purge();
    pty.write("\x12");
    EXPECT_EQ(link.recvByte(5000), std::optional<std::uint8_t>(0x12));
    EXPECT_EQ(pty.readWritten(), sent);
}

TEST_F(LinkOnPty, LateAnswerIsNeverTakenForTheNextQuerysAnswer) {
    connect();
    link.sendString("\x10\x04\x01");
    EXPECT_EQ(link.recvByte(50), std::nullopt);
    link.sendString("\x10\x04\x02");
    pty.write("\x16"); // the first query's answer, late
    EXPECT_EQ(link.recvByte(200), std::nullopt);
    EXPECT_EQ(pty.readWritten(), "\x10\x04\x01\x10\x04\x02");
}

TEST_F(LinkOnPty, EveryPathClosesItsDescriptor) {
    const int own = pty.slaveDescriptors();
    connect();
    EXPECT_EQ(pty.slaveDescriptors(), own + 1);
    connect(); // a second connect replaces the first port
    EXPECT_EQ(pty.slaveDescriptors(), own + 1);
    ASSERT_FALSE(link.connect(u"LPT1"));
    EXPECT_EQ(pty.slaveDescriptors(), own) << "a failed connect kept the former port";
    {
        PosixSerialLink scoped;
        ASSERT_TRUE(scoped.connect(fromUtf8(pty.slavePath())));
    }
    EXPECT_EQ(pty.slaveDescriptors(), own) << "the destructor left the port open";
}

TEST_F(LinkOnPty, HungUpLineEndsReceivesAndCloses) {
    const int own = pty.slaveDescriptors();
    connect();
    pty.closeMaster();
    EXPECT_EQ(link.recvByte(500), std::nullopt);
    link.sendString("\x10\x04\x01");
    EXPECT_FALSE(link.isOpen()) << "a failed send must close the link";
    EXPECT_EQ(pty.slaveDescriptors(), own);
}

TEST(PosixSerialLink, SendGivesUpAtItsCapWhenTheLineStops) {
    PtyPair pty; // nobody reads the master: the line fills up
    const termios former = pty.slaveTermios();
    PosixSerialLink link(200ms);
    ASSERT_TRUE(link.connect(fromUtf8(pty.slavePath())));
    link.sendString(std::string(1 << 20, 'x'));
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.recvByte(50), std::nullopt);
    expectSameTermios(pty.slaveTermios(), former);
}

TEST(PosixSerialLink, ACharacterDeviceThatIsNoTerminalIsUsedAsItIs) {
    PosixSerialLink link;
    ASSERT_TRUE(link.connect(u"/dev/null"));
    link.purge();
    link.sendString("\x10\x04\x01");
    EXPECT_TRUE(link.isOpen());
    // It has nothing to give, and says so at once rather than at the end of the minute.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(link.recvByte(60000), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_TRUE(link.isOpen());
}

TEST(PosixSerialLink, InterruptEndsAWaitForAnAnswer) {
    PtyPair pty; // a printer that never answers
    Interrupt interrupt;
    PosixSerialLink link(PosixSerialLink::kSendCap, &interrupt);
    ASSERT_TRUE(link.connect(fromUtf8(pty.slavePath())));
    interrupt.raise(); // the window closes
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(link.recvByte(60000), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(pty.slaveDescriptors(), 1);
}

// Names that name no character device: the link stays closed and nothing on disk changes.
struct RefusedName {
    const char* name;
    std::filesystem::path (*make)(const std::filesystem::path& dir); // nullptr: used as written
    const char16_t* literal;
};

void PrintTo(const RefusedName& row, std::ostream* os) {
    *os << row.name;
}

std::filesystem::path regularFile(const std::filesystem::path& dir) {
    std::ofstream(dir / "COM1") << "keep me";
    return dir / "COM1";
}
std::filesystem::path fifo(const std::filesystem::path& dir) {
    ::mkfifo((dir / "fifo").c_str(), 0600);
    return dir / "fifo";
}
std::filesystem::path missing(const std::filesystem::path& dir) {
    return dir / "ttyUSB9";
}
std::filesystem::path directory(const std::filesystem::path& dir) {
    return dir;
}

const RefusedName kRefused[] = {
    {"Empty", nullptr, u""},
    {"NoPortName", nullptr, u"LPT1"},
    {"ComZero", nullptr, u"COM0"},
    {"RelativePath", nullptr, u"dev/null"},
    {"RegularFile", regularFile, nullptr},
    {"Fifo", fifo, nullptr},
    {"Missing", missing, nullptr},
    {"Directory", directory, nullptr},
};

class RefusedPort : public ::testing::TestWithParam<RefusedName> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vq371-link-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

TEST_P(RefusedPort, StaysClosedAndTouchesNothing) {
    const RefusedName& row = GetParam();
    const std::filesystem::path path = row.make ? row.make(dir) : std::filesystem::path();
    const Text16 name = row.make ? fromUtf8(path.string()) : Text16(row.literal);
    const bool existed = row.make && std::filesystem::exists(path);

    {
        PosixSerialLink link;
        EXPECT_FALSE(link.connect(name));
        EXPECT_FALSE(link.isOpen());
        link.purge();
        link.sendString("\x10\x04\x01");
        // A closed link answers at once, not at the end of the minute it was given.
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(link.recvByte(60000), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
        if (row.make) {
            EXPECT_EQ(test::descriptorsOpenOn(path.string()), 0);
        }
    }
    if (!row.make)
        return;
    EXPECT_EQ(std::filesystem::exists(path), existed) << "connect created " << path;
    if (std::filesystem::is_regular_file(path)) {
        std::ifstream in(path);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "keep me");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedPort, ::testing::ValuesIn(kRefused),
                         [](const auto& row) { return std::string(row.param.name); });

// The printer double answers each query with one byte; a longer answer leaves bytes behind that
// only a purge keeps away from the next query.
TEST(PosixSerialLink, QueriesTheVirtualPrinterOneAnswerAtATime) {
    emu::Faults faults;
    faults.extraBytes = 3;
    emu::VirtualPrinter printer(emu::PrinterState{.lidOpen = true}, faults);
    PosixSerialLink link;
    ASSERT_TRUE(link.connect(fromUtf8(printer.portPath())));
    for (int round = 0; round < 3; ++round) {
        link.purge();
        link.sendString("\x10\x04\x02");
        EXPECT_EQ(link.recvByte(5000), std::optional<std::uint8_t>(0x36)) << "round " << round;
    }
}

} // namespace
} // namespace vq371
