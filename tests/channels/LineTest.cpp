// The COM line beyond a willing pty: serial settings in the port name, a line held by the
// printer, a job-wide time cap, a device that disappears while the line is held.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "channels/ChannelTestSupport.h"
#include "channels/Dispatch.h"
#include "channels/Interrupt.h"
#include "channels/IoError.h"
#include "channels/PosixComPorts.h"
#include "printer/CodePage.h"
#include "support/FakeChannelOperator.h"
#include "support/HeldLine.h"
#include "support/Pty.h"
#include "support/SpyPorts.h"

namespace vq371 {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

struct SettingsCase {
    const char* label;
    const char* options;
    speed_t speed;
    tcflag_t cflagSet;  // among CSIZE, PARENB, PARODD, CSTOPB, CRTSCTS
    tcflag_t iflagSoft; // among IXON, IXOFF
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.label;
}

class LineSettingsOnPty : public testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettingsOnPty, HoldWhileOpenAndTheFormerComeBack) {
    const SettingsCase& c = GetParam();
    PtyPair pty;
    // Start from the opposite of most rows, so that every setting shows as a change.
    termios start = pty.slaveTermios();
    cfsetispeed(&start, B1200);
    cfsetospeed(&start, B1200);
    start.c_cflag = (start.c_cflag & ~tcflag_t(CSIZE)) | CS8 | CRTSCTS;
    start.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(::tcsetattr(pty.masterFd(), TCSANOW, &start), 0);
    const termios former = pty.slaveTermios();

    PosixComPorts ports;
    auto device = ports.open(fromUtf8(pty.slavePath() + c.options));
    const termios open = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&open), c.speed);
    EXPECT_EQ(open.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS), c.cflagSet);
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), c.iflagSoft);
    EXPECT_EQ(open.c_oflag & OPOST, 0u) << "the settings came instead of raw transfer";
    device->write("a\nb");
    device->close();

    const termios after = pty.slaveTermios();
    EXPECT_EQ(after.c_cflag, former.c_cflag);
    EXPECT_EQ(after.c_iflag, former.c_iflag);
    EXPECT_EQ(after.c_oflag, former.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&former));
    EXPECT_EQ(pty.readExactly(3), "a\nb");
}

const tcflag_t kStartFlags = CS8 | CRTSCTS;
const tcflag_t kSoft = IXON | IXOFF;

INSTANTIATE_TEST_SUITE_P(
    Options, LineSettingsOnPty,
    testing::Values(
        SettingsCase{"NoneKeepsTheDevice", "", B1200, kStartFlags, kSoft},
        SettingsCase{"QueueExample", "?baud=115200+bits=8+parity=none+flow=none", B115200, CS8, 0},
        // A pty keeps 8 data bits and no parity whatever it is told (see the refusals below).
        SettingsCase{"TwoStopsHard", "?baud=9600+bits=8+stop=2+flow=hard", B9600,
                     CS8 | CSTOPB | CRTSCTS, 0},
        SettingsCase{"SoftOneStop", "?parity=none+flow=soft+stop=1", B1200, CS8, kSoft}),
    [](const testing::TestParamInfo<SettingsCase>& row) { return row.param.label; });

// A job through the dispatch routine on a pty, as the console sends it.
class LineJob : public testing::Test {
protected:
    void SetUp() override { op.port = fromUtf8(pty.slavePath()); }
    void run(const Job& job, ComPorts& through) { dispatch(job, state, through, spooler, op); }

    PtyPair pty;
    test::FakeChannelOperator op;
    ChannelState state;
    test::UnusedSpooler spooler;
};

struct BadSettingsCase {
    const char* label;
    const char* port; // after the pty's path; "/dev/null..." stands alone
    const char* reason;
};

void PrintTo(const BadSettingsCase& c, std::ostream* os) {
    *os << c.label;
}

class LineJobBadSettings : public LineJob, public testing::WithParamInterface<BadSettingsCase> {};

TEST_P(LineJobBadSettings, SayWhyAndSendNothing) {
    const BadSettingsCase& c = GetParam();
    const bool onNull = std::string(c.port).rfind("/dev/null", 0) == 0;
    const std::string device = onNull ? "/dev/null" : pty.slavePath();
    const termios former = pty.slaveTermios();
    op.port = fromUtf8(onNull ? c.port : pty.slavePath() + c.port);
    PosixComPorts ports;

    run(test::usualJob(0x30, "D", "K"), ports);

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, u"Porta COM incorreta!");
    EXPECT_EQ(toUtf8(op.messages[0].details), device + ": " + c.reason);
    EXPECT_EQ(pty.readWritten(), "");
    EXPECT_EQ(pty.slaveDescriptors(), 1);
    EXPECT_EQ(pty.slaveTermios().c_oflag, former.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(
    Options, LineJobBadSettings,
    testing::Values(
        BadSettingsCase{"BaudNotANumber", "?baud=fast", "bad value 'fast' for baud"},
        BadSettingsCase{"BaudUnknownToTheSystem", "?baud=12345", "unsupported baud rate 12345"},
        BadSettingsCase{"ParityMark", "?parity=mark",
                        "bad value 'mark' for parity (none, even, odd)"},
        BadSettingsCase{"FlowXon", "?flow=xon",
                        "bad value 'xon' for flow (none, soft, hard, dtrdsr)"},
        BadSettingsCase{"ThreeStopBits", "?stop=3", "bad value '3' for stop (1, 2)"},
        BadSettingsCase{"NineBits", "?bits=9", "bad value '9' for bits (5, 6, 7, 8)"},
        BadSettingsCase{"UnknownName", "?speed=9600",
                        "unknown setting 'speed' (baud, bits, parity, stop, flow)"},
        BadSettingsCase{"NoValue", "?baud", "setting 'baud' has no value"},
        BadSettingsCase{"EmptyAfterPlus", "?baud=9600+", "setting '' has no value"},
        BadSettingsCase{"OnADeviceThatIsNoTerminal", "/dev/null?baud=9600",
                        "serial settings were given, but the device is not a serial port"},
        // A pty takes 8 data bits and no parity only; the check after setting catches it.
        BadSettingsCase{"SevenBitsOnAPty", "?bits=7", "the device refused the serial settings"},
        BadSettingsCase{"ParityOnAPty", "?parity=even", "the device refused the serial settings"},
        // A pty has no modem lines to wait on: the first write says so.
        BadSettingsCase{"DtrDsrWithoutModemLines", "?flow=dtrdsr",
                        "flow=dtrdsr needs a port with modem lines: Inappropriate ioctl for "
                        "device"}),
    [](const testing::TestParamInfo<BadSettingsCase>& row) { return row.param.label; });

TEST_F(LineJob, DeviceGoneWhileTheLineIsHeldStopsTheJobWithOneMessage) {
    PosixComPorts ports;
    test::SpyPorts signalled(ports); // `opened` is set once the job holds the port
    std::promise<void> opened;
    signalled.afterOpen = [&](int) { opened.set_value(); };
    test::holdLine(pty);
    std::thread job([&] { run(test::usualJob(0x30, "D", "K"), signalled); });
    opened.get_future().wait();
    pty.closeMaster(); // the cable pulled
    job.join();

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, u"Porta COM incorreta!");
    const std::string details = toUtf8(op.messages[0].details);
    EXPECT_EQ(details.rfind(pty.slavePath() + ": the device is gone", 0), 0u) << details;
    EXPECT_EQ(pty.slaveDescriptors(), 1) << "the port was not released";

    // Back again (a new device node): the next press goes through.
    PtyPair back;
    op.port = fromUtf8(back.slavePath());
    run(test::usualJob(0x30, "D", "K"), ports);
    EXPECT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(back.readExactly(6), "\x1B\x61\x30\r\nD");
}

TEST_F(LineJob, RaisedInterruptEndsAHeldJobAndDropsTheRest) {
    Interrupt interrupt;
    PosixComPorts ports(interrupt);  // its cap of 30 s is never reached
    test::SpyPorts signalled(ports); // `opened` is set once the job holds the port
    std::promise<void> opened;
    signalled.afterOpen = [&](int) { opened.set_value(); };
    const termios former = pty.slaveTermios();
    test::holdLine(pty);
    std::thread job([&] { run(test::usualJob(0x30, "D", "K"), signalled); });
    opened.get_future().wait();
    const auto raised = std::chrono::steady_clock::now();
    interrupt.raise();
    job.join();
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 5s);

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(toUtf8(op.messages[0].details),
              pty.slavePath() + ": stopped: the program is closing");
    EXPECT_EQ(pty.slaveDescriptors(), 1);
    EXPECT_EQ(pty.slaveTermios().c_oflag, former.c_oflag);
    test::releaseLine(pty);
    EXPECT_EQ(pty.readWritten(), "");
}

// Holds the line after each of the first pieces for 600 ms: no single write waits as long as
// the 1 s cap, but the job as a whole does.
TEST_F(LineJob, CapCoversTheWholeJobNotEachWrite) {
    std::thread releaser;
    const auto joinReleaser = [&] {
        if (releaser.joinable())
            releaser.join();
    };
    PosixComPorts ports(1s);
    test::SpyPorts holding(ports);
    holding.afterWrite = [&](int, std::string_view) {
        joinReleaser();
        test::holdLine(pty);
        releaser = std::thread([this] {
            std::this_thread::sleep_for(600ms);
            test::releaseLine(pty);
        });
    };
    run(test::usualJob(0x30, "D", "K"), holding);
    joinReleaser();

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(toUtf8(op.messages[0].details), pty.slavePath() + ": write timed out");
    EXPECT_EQ(pty.slaveDescriptors(), 1);
}

} // namespace
} // namespace vq371
