// The COM channel end to end: dispatch() through PosixComPorts to a real pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "channels/ChannelTestSupport.h"
#include "channels/Dispatch.h"
#include "channels/IoError.h"
#include "channels/PosixComPorts.h"
#include "printer/CodePage.h"
#include "support/FakeChannelOperator.h"
#include "support/Pty.h"
#include "support/SpyPorts.h"

namespace vq371 {
namespace {

using namespace std::chrono_literals;
using test::UsualCase;
using namespace std::string_literals;
using test::PtyPair;
using test::showBytes;

// The bytes the feed piece adds after the command's line: 13 bare LFs and one CR LF, 15 bytes in
// all, appended to every usual job's expected output.
const std::string kComFeed = std::string(13, '\n') + "\r\n";

// Compares the four flag words, both speeds and every control character, which is enough to tell
// whether the port's settings were put back exactly after a job.
bool sameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b) &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Octal flags for failure messages; snprintf cuts the text at 95 characters rather than overrun
// the buffer.
std::string describe(const termios& t) {
    char text[96];
    std::snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o", t.c_iflag, t.c_oflag,
                  t.c_cflag, t.c_lflag);
    return text;
}

// Each test gets its own pseudo-terminal, whose slave path is the operator's port. spy is declared
// after ports because it wraps it, and members are built in declaration order.
class ComChannel : public testing::Test {
protected:
    void SetUp() override { op.port = fromUtf8(pty.slavePath()); }

    DispatchResult run(const Job& job) { return dispatch(job, state, spy, spooler, op); }

    PtyPair pty;
    test::FakeChannelOperator op;
    ChannelState state;
    PosixComPorts ports;
    test::SpyPorts spy{ports};
    test::UnusedSpooler spooler;
};

// --- The usual job -------------------------------------------------------------------------

class ComUsualJob : public ComChannel, public testing::WithParamInterface<UsualCase> {};

// Every byte of the job must reach the master side unchanged, and the slave's termios must read
// the same after the job as before it.
TEST_P(ComUsualJob, ReachesThePortByteForByteAndLeavesTheLineAsItWas) {
    const UsualCase& c = GetParam();
    const termios before = pty.slaveTermios();
    // With OPOST and ONLCR on, any LF written without raw mode would arrive as CR LF, so the byte
    // comparison below can only pass if the link switched output processing off.
    ASSERT_TRUE((before.c_oflag & OPOST) && (before.c_oflag & ONLCR))
        << "the slave must keep the defaults that would add CR to LF: " << describe(before);

    run(test::usualJob(c.n, c.description, c.command));

    const std::string got = pty.readWritten();
    EXPECT_EQ(showBytes(got), showBytes(c.expected + kComFeed));
    EXPECT_TRUE(op.messages.empty());
    EXPECT_FALSE(state.conexao) << "a guarded job records nothing";
    const termios after = pty.slaveTermios();
    EXPECT_TRUE(sameTermios(before, after)) << describe(before) << " became " << describe(after);
}

// Each piece arrives with CR LF after it. An empty command gives only that CR LF, and a
// description ending in LF gives LF then CR LF, never a doubled line end. The s suffix keeps the
// embedded 00 bytes, which a plain literal would stop at.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComUsualJob,
    testing::Values(UsualCase{"Centred", 0x31, "Impressao de texto Negrito", "\x1B!\x08Negrito",
                              "\x1B\x61\x31\r\nImpressao de texto Negrito\r\n\x1B!\x08Negrito\r\n"},
                    UsualCase{"LeftWithCodePageText", 0x30, "Sele\xE7\xE3o", "abc",
                              "\x1B\x61\x30\r\nSele\xE7\xE3o\r\nabc\r\n"},
                    // 0A, 0D, 00, XON 11, XOFF 13 and FF inside the command.
                    UsualCase{"LineControlBytesInCommand", 0x32, "Controle",
                              "A\nB\rC\0D\021E\023F\377"s,
                              "\x1B\x61\x32\r\nControle\r\nA\nB\rC\0D\021E\023F\377\r\n"s},
                    UsualCase{"EmptyCommandIsOnlyTheLineEnd", 0x30, "Vazio", "",
                              "\x1B\x61\x30\r\nVazio\r\n\r\n"},
                    UsualCase{"DescriptionEndingInLf", 0x31, "Linha\n", "K",
                              "\x1B\x61\x31\r\nLinha\n\r\nK\r\n"}),
    [](const testing::TestParamInfo<UsualCase>& test) { return test.param.label; });

TEST_F(ComChannel, EachWriteReachesThePortBeforeTheNextOne) {
    std::vector<std::string> arrivals;
    // The hook reads exactly the bytes just written before the next write starts, so a write that
    // was still buffered or split would time out or mismatch here.
    spy.afterWrite = [&](int, std::string_view bytes) {
        arrivals.push_back(pty.readExactly(bytes.size(), 5s));
        EXPECT_EQ(showBytes(arrivals.back()), showBytes(bytes));
    };
    Job job = test::usualJob(0x31, "D", "K");
    // A bare piece between description and command: five pieces, and the count below expects one
    // write for each.
    job.pieces.insert(job.pieces.begin() + 2, bare("\x1D\x68\x50"));

    run(job);

    EXPECT_EQ(arrivals.size(), 5u);
    // Anything left unread after the hooks would mean a byte arrived twice or after its write
    // returned.
    EXPECT_EQ(pty.readWritten(), "") << "nothing may arrive twice or late";
}

TEST_F(ComChannel, LineIsRawWhileOpenAndKeepsSpeedFramingAndHandshake) {
    {
        // Settings an operator might have given the port beforehand.
        const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        termios t = pty.slaveTermios();
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        t.c_cflag |= CSTOPB | CRTSCTS;
        t.c_iflag |= IXON | IXOFF;
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    const termios before = pty.slaveTermios();
    termios during{};
    // afterOpen runs once the port is open and before the first write, so during holds the
    // settings the job's bytes are written under.
    spy.afterOpen = [&](int) { during = pty.slaveTermios(); };

    run(test::usualJob(0x30, "D", "K"));

    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // c_cflag must match whole: the channel may change input, output and local modes only.
    EXPECT_EQ(during.c_cflag, before.c_cflag) << "speed, data bits, parity, stop bits, CRTSCTS";
    EXPECT_EQ(cfgetospeed(&during), B9600);
    // Software flow control set beforehand survives raw mode.
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), IXON | IXOFF);
    EXPECT_TRUE(sameTermios(before, pty.slaveTermios()));
    EXPECT_EQ(pty.readWritten(), "\x1B\x61\x30\r\nD\r\nK\r\n" + kComFeed);
}

TEST_F(ComChannel, CharacterDeviceThatIsNoTtyIsWrittenAsItIs) {
    op.port = u"/dev/null";
    run(test::usualJob(0x30, "D", "K"));
    EXPECT_EQ(spy.opened, 1);
    // The streamed detail is only built when the check fails, which means at least one message
    // exists for front() to return.
    EXPECT_TRUE(op.messages.empty()) << toUtf8(op.messages.front().details);
}

// --- Names that open nothing -----------------------------------------------------------------

class ComEmptyName : public ComChannel, public testing::WithParamInterface<ComForm> {};

// An empty name opens nothing, shows nothing and leaves conexao as it was, for each form listed
// below.
TEST_P(ComEmptyName, SendsNothingAndSaysNothing) {
    op.port.clear();
    state.conexao = true;
    run(test::usualJob(0x30, "D", "K", GetParam()));
    EXPECT_EQ(spy.opened, 0);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_TRUE(state.conexao);
}

std::string formName(const testing::TestParamInfo<ComForm>& info) {
    switch (info.param) {
    case ComForm::Guarded:
        return "Guarded";
    case ComForm::Recording:
        return "Recording";
    case ComForm::Gated:
        return "Gated";
    case ComForm::Unguarded:
        return "Unguarded";
    }
    return "Unknown";
}

// Unguarded is left out: with an empty name it throws IoError, which ComUncaughtFailure checks.
INSTANTIATE_TEST_SUITE_P(Forms, ComEmptyName,
                         testing::Values(ComForm::Guarded, ComForm::Recording, ComForm::Gated),
                         formName);

// A scratch directory holding the things an operator might type instead of a port.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/vq371-com-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

enum class Refused { Missing, Directory, RegularFile, FifoWithoutReader, TooLong, NotAPortName };

struct RefusedCase {
    const char* label;
    Refused kind;
    std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class ComRefusedPort : public ComChannel, public testing::WithParamInterface<RefusedCase> {
protected:
    ScratchDir dir;
};

TEST_P(ComRefusedPort, ShowsOneMessageWithTheReasonAndTouchesNothing) {
    const RefusedCase& c = GetParam();
    // The 00 and FF bytes need the s suffix; the content must survive unchanged if the file is
    // merely examined.
    const std::string kept = "keep me\n\x00\xFF"s;
    std::string path;
    switch (c.kind) {
    case Refused::Missing:
        path = dir / "ttyUSB7";
        break;
    case Refused::Directory:
        path = dir / "adir";
        std::filesystem::create_directory(path);
        break;
    case Refused::RegularFile:
        path = dir / "COM3";
        // A regular file named like a Windows port must be refused, not written to.
        std::ofstream(path, std::ios::binary) << kept;
        break;
    case Refused::FifoWithoutReader:
        path = dir / "fifo";
        // The expected reason for a FIFO that nobody reads is the text of ENXIO.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Refused::TooLong:
        // "/" plus 259 characters: a name of 260 characters.
        path = "/" + std::string(259, 'p');
        break;
    case Refused::NotAPortName:
        path = "ttyUSB0";
        break;
    }
    struct stat before {};
    ::stat(path.c_str(), &before);
    op.port = fromUtf8(path);

    run(test::usualJob(0x30, "D", "K"));

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, u"Porta COM incorreta!");
    const std::string details = toUtf8(op.messages[0].details);
    // Further lines say what to do; they have tests of their own.
    EXPECT_EQ(details.substr(0, details.find('\n')), path + ": " + c.reason);
    EXPECT_EQ(test::descriptorsOpenOn(path), 0);
    if (c.kind == Refused::RegularFile) {
        std::ifstream in(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(showBytes(content), showBytes(kept));
        struct stat after {};
        ::stat(path.c_str(), &after);
        // Times compared to the nanosecond, so any write or truncation of the file would show.
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComRefusedPort,
    testing::Values(RefusedCase{"Missing", Refused::Missing, "No such file or directory"},
                    RefusedCase{"Directory", Refused::Directory, "Is a directory"},
                    RefusedCase{"RegularFile", Refused::RegularFile, "not a character device"},
                    RefusedCase{"FifoWithoutReader", Refused::FifoWithoutReader,
                                "No such device or address"},
                    RefusedCase{"NameOf260Characters", Refused::TooLong, "name too long"},
                    RefusedCase{"RelativeName", Refused::NotAPortName, "not a serial port name"}),
    [](const testing::TestParamInfo<RefusedCase>& test) { return test.param.label; });

// --- Recording and gated jobs --------------------------------------------------------------

TEST_F(ComChannel, FailedRecordingKeepsTheGatedJobSilent) {
    ScratchDir dir;
    state.conexao = true;
    op.port = fromUtf8(dir / "missing");
    // A recording job that fails clears conexao and shows its one message.
    run(test::usualJob(0x30, "first", "K", ComForm::Recording));
    EXPECT_FALSE(state.conexao);
    ASSERT_EQ(op.messages.size(), 1u);

    op.port = fromUtf8(pty.slavePath()); // a port that would work
    // With conexao false a gated job is dropped without opening the port and without a second
    // message, even though the port would now open.
    run(test::usualJob(0x30, "second", "K", ComForm::Gated));

    EXPECT_EQ(spy.opened, 0);
    EXPECT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(pty.readWritten(), "");
}

// A recording job that succeeds sets conexao, so the gated job after it sends; both jobs' bytes
// arrive in order.
TEST_F(ComChannel, SuccessfulRecordingOpensTheGate) {
    run(test::usualJob(0x30, "first", "1", ComForm::Recording));
    EXPECT_TRUE(state.conexao);
    run(test::usualJob(0x31, "second", "2", ComForm::Gated));

    EXPECT_EQ(pty.readWritten(), "\x1B\x61\x30\r\nfirst\r\n1\r\n" + kComFeed +
                                     "\x1B\x61\x31\r\nsecond\r\n2\r\n" + kComFeed);
    EXPECT_TRUE(op.messages.empty());
}

struct UncaughtCase {
    const char* label;
    ComForm form;
    bool conexao;
    bool emptyName;
};

void PrintTo(const UncaughtCase& c, std::ostream* os) {
    *os << c.label;
}

class ComUncaughtFailure : public ComChannel, public testing::WithParamInterface<UncaughtCase> {};

TEST_P(ComUncaughtFailure, LeavesDispatchAsIoErrorWithConexaoUnchanged) {
    const UncaughtCase& c = GetParam();
    ScratchDir dir;
    op.port = c.emptyName ? u"" : fromUtf8(dir / "missing");
    state.conexao = c.conexao;
    // An unguarded job goes to the COM port whatever the channel.
    state.formaEnvio = c.form == ComForm::Unguarded ? 1 : 0;

    // For these forms the open failure is not turned into a message: the IoError leaves dispatch
    // and neither the message list nor the trace records anything.
    EXPECT_THROW(run(test::usualJob(0x30, "D", "K", c.form)), IoError);

    EXPECT_EQ(state.conexao, c.conexao);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_TRUE(op.trace.empty());
}

// Gated with a missing port throws, unlike gated with an empty name, which stays silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComUncaughtFailure,
    testing::Values(UncaughtCase{"GatedMissingPort", ComForm::Gated, true, false},
                    UncaughtCase{"UnguardedEmptyName", ComForm::Unguarded, false, true},
                    UncaughtCase{"UnguardedMissingPort", ComForm::Unguarded, true, false}),
    [](const testing::TestParamInfo<UncaughtCase>& test) { return test.param.label; });

// --- The device failing during a job -------------------------------------------------------

enum class Vanish { AfterFirstWrite, BeforeClose };

class ComDeviceVanishes : public ComChannel, public testing::WithParamInterface<Vanish> {};

TEST_P(ComDeviceVanishes, ShowsTheMessageAndReleasesTheDescriptor) {
    // Afterwards the count must fall back to this one descriptor, so the channel's own descriptor
    // was closed even though the device failed.
    ASSERT_EQ(pty.slaveDescriptors(), 1) << "only the pair's own slave";
    if (GetParam() == Vanish::AfterFirstWrite)
        spy.afterWrite = [&](int, std::string_view) { pty.closeMaster(); };
    else
        spy.beforeClose = [&](int) { pty.closeMaster(); };

    run(test::usualJob(0x30, "D", "K"));

    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, u"Porta COM incorreta!");
    // rfind with position 0 finds only a match at the start: the details must begin with the slave
    // path and a colon.
    EXPECT_EQ(toUtf8(op.messages[0].details).rfind(pty.slavePath() + ": ", 0), 0u)
        << toUtf8(op.messages[0].details);
    EXPECT_EQ(pty.slaveDescriptors(), 1);
}

std::string vanishName(Vanish v) {
    return v == Vanish::AfterFirstWrite ? "AfterFirstWrite" : "BeforeClose";
}
void PrintTo(Vanish v, std::ostream* os) {
    *os << vanishName(v);
}

INSTANTIATE_TEST_SUITE_P(When, ComDeviceVanishes,
                         testing::Values(Vanish::AfterFirstWrite, Vanish::BeforeClose),
                         [](const testing::TestParamInfo<Vanish>& test) {
                             return vanishName(test.param);
                         });

TEST_F(ComChannel, WriteThatNeverDrainsTimesOut) {
    // The master is never read: the pty's buffer fills and stays full.
    PosixComPorts impatient(200ms);
    // Gated with conexao true, so the failure escapes dispatch as IoError rather than becoming a
    // message.
    state.conexao = true;
    Job job;
    job.comForm = ComForm::Gated;
    // One line of 1 << 20 = 1048576 bytes, far more than the pty can buffer.
    job.pieces = {line(CommandString(1 << 20, 'x'))};

    try {
        dispatch(job, state, impatient, spooler, op);
        ADD_FAILURE() << "a megabyte went into a pty that nobody reads";
    } catch (const IoError& e) {
        EXPECT_EQ(e.device(), pty.slavePath());
        EXPECT_EQ(e.reason(), "write timed out");
    }
    // The timed-out write must still release its descriptor.
    EXPECT_EQ(pty.slaveDescriptors(), 1);
}

} // namespace
} // namespace vq371
