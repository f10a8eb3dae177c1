// What every port of the virtual printer does, run over the pseudo-terminal and over TCP: jobs
// by writer, real-time answers as the bytes arrive, automatic status, idling, hang-up, pacing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "ConsoleJobs.h"
#include "emulator/Support.h"
#include "emulator/doubles/Recorder.h"
#include "emulator/ports/PtyPort.h"
#include "emulator/ports/TcpPort.h"
#include "printer/VQ371.h"

namespace vq371::emu::test {
namespace {

using namespace std::chrono_literals;
using T = TVQ371;

// Generous: only a broken emulator waits this long.
constexpr auto kPatience = 10s;
constexpr int kPatienceMs = 10000;

// The console's side of a port: a terminal opened as the serial link does, or a connection.
class Writer {
public:
    virtual ~Writer() = default;
    virtual void write(std::string_view bytes) = 0;
    // The next byte the printer sent back, if one comes within the timeout.
    virtual std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) = 0;
    // The printer has closed its side: a terminal hung up, a connection closed.
    virtual bool closedByPrinter() = 0;
    // Writes what the port takes until it has taken nothing for `still`; returns how much.
    virtual std::size_t offer(std::string_view bytes, std::chrono::milliseconds still) = 0;

    std::string read(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            const auto byte = readByte(kPatience);
            if (!byte)
                break;
            bytes += static_cast<char>(*byte);
        }
        return bytes;
    }
};

std::size_t offerTo(int fd, std::string_view bytes, std::chrono::milliseconds still) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throwErrno("fcntl");
    std::size_t taken = 0;
    pollfd p{fd, POLLOUT, 0};
    while (taken < bytes.size() && ::poll(&p, 1, static_cast<int>(still.count())) == 1) {
        const ssize_t n = ::write(fd, bytes.data() + taken, bytes.size() - taken);
        if (n > 0)
            taken += static_cast<std::size_t>(n);
        else if (errno != EAGAIN && errno != EINTR)
            throwErrno("write");
    }
    ::fcntl(fd, F_SETFL, flags);
    return taken;
}

class TerminalWriter : public Writer {
public:
    explicit TerminalWriter(const std::string& path) : side_(path) {}
    void write(std::string_view bytes) override { side_.write(bytes); }
    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) override {
        return side_.readByte(timeout);
    }
    bool closedByPrinter() override {
        pollfd p{side_.fd(), POLLIN, 0};
        return ::poll(&p, 1, kPatienceMs) == 1 && (p.revents & POLLHUP);
    }
    std::size_t offer(std::string_view bytes, std::chrono::milliseconds still) override {
        return offerTo(side_.fd(), bytes, still);
    }

private:
    ConsoleSide side_;
};

class ConnectionWriter : public Writer {
public:
    explicit ConnectionWriter(std::uint16_t port) : fd_(connectTo(port)) {}
    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                throwErrno("send");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) override {
        pollfd p{fd_.get(), POLLIN, 0};
        std::uint8_t byte = 0;
        if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
            ::recv(fd_.get(), &byte, 1, 0) == 1)
            return byte;
        return std::nullopt;
    }
    bool closedByPrinter() override {
        pollfd p{fd_.get(), POLLIN, 0};
        char byte = 0;
        return ::poll(&p, 1, kPatienceMs) == 1 && ::recv(fd_.get(), &byte, 1, 0) == 0;
    }
    std::size_t offer(std::string_view bytes, std::chrono::milliseconds still) override {
        // A fixed send buffer: the kernel would otherwise grow it to megabytes.
        const int size = 64 << 10;
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        return offerTo(fd_.get(), bytes, still);
    }

private:
    UniqueFd fd_;
};

enum class Kind { Pty, Tcp };

// A session with its record behind a port of the kind, and the writers that reach it.
class PortUnderTest {
public:
    // idle: TCP's idle timeout; a terminal's is always a second.
    PortUnderTest(Kind kind, PrinterState state = {}, Faults faults = {}, SerialLine line = {},
                  std::chrono::milliseconds idle = 1s, std::size_t buffer = 4096)
        : controls(state, faults) {
        session.setBuffer(buffer);
        if (kind == Kind::Pty)
            pty_.emplace(session, controls, std::string{}, line);
        else
            tcp_.emplace(session, controls, "127.0.0.1", 0, idle);
    }
    ~PortUnderTest() { controls.stop(); }

    std::unique_ptr<Writer> connect() const {
        if (pty_)
            return std::make_unique<TerminalWriter>(pty_->devicePath());
        return std::make_unique<ConnectionWriter>(tcp_->port());
    }

    Controls controls;
    Recorder recorder;
    Session session{controls, recorder, {&recorder.transcriber()}};

private:
    std::optional<PtyPort> pty_;
    std::optional<TcpPort> tcp_;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class PortContract : public ::testing::TestWithParam<Kind> {};

TEST_P(PortContract, TakesEachWritersBytesAsOneJob) {
    PortUnderTest port(GetParam());
    const auto jobs = samples::consoleJobs();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        port.connect()->write(jobs[i].bytes);
        ASSERT_TRUE(port.recorder.waitForJobs(i + 1, kPatience)) << jobs[i].name;
        EXPECT_EQ(port.recorder.jobs()[i], jobs[i].bytes) << jobs[i].name;
    }
    EXPECT_TRUE(port.recorder.unknownOffsets().empty());
    const auto lines = port.recorder.transcript();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.ends_with("  GS ( k fn 80 — QR store 412 bytes"); // the coupon's QR code
    }));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("UNKNOWN"), std::string::npos) << line;
}

// DLE EOT n is answered as soon as it arrives, even as bytes of an image still being sent:
// the answer comes before the image is whole, and the transcript shows the image alone.
TEST_P(PortContract, AnswersRealTimeQueriesInsideImageData) {
    PortUnderTest port(GetParam());
    auto writer = port.connect();
    // GS v 0: 2 bytes wide, 3 rows high; the query sits in its first row.
    const std::string header("\x1dv0\x00\x02\x00\x03\x00", 8);
    writer->write(header + "\x10\x04\x01");
    EXPECT_EQ(writer->read(1), "\x16") << "not answered before the image is whole";
    writer->write(std::string("\xff\xff\x00", 3));
    ASSERT_TRUE(port.recorder.waitForReceived(header.size() + 6, kPatience));
    writer.reset();
    ASSERT_TRUE(port.recorder.waitForJobs(1, kPatience));
    const auto lines = port.recorder.transcript();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].find("DLE EOT"), std::string::npos) << lines[0];
}

TEST_P(PortContract, AnswersStatusQueriesAsTheStateChanges) {
    PrinterState state;
    state.lidOpen = true;
    PortUnderTest port(GetParam(), state);
    const auto writer = port.connect();
    writer->write(T::getStatusTampa());
    EXPECT_EQ(writer->read(1), "\x36");
    state.lidOpen = false;
    state.feedPressed = true;
    port.controls.setState(state);
    writer->write(T::getStatusBotaoFeed());
    EXPECT_EQ(writer->read(1), "\x1A");
}

TEST_P(PortContract, SendsAutomaticStatusBackToTheWriter) {
    PortUnderTest port(GetParam());
    const auto writer = port.connect();
    writer->write("\x1d"
                  "a\x02");
    EXPECT_EQ(writer->read(4), std::string("\x14\0\0\0", 4));
    PrinterState state;
    state.feedPressed = true;
    port.controls.setState(state);
    EXPECT_EQ(writer->read(4), std::string("\x5C\0\0\0", 4));
}

// A second without a byte ends the job. A terminal stays open and takes the next job; a
// connection is closed, and the next writer is served.
TEST_P(PortContract, ASilentWriterEndsItsJob) {
    PortUnderTest port(GetParam());
    const auto writer = port.connect();
    writer->write("abc");
    ASSERT_TRUE(port.recorder.waitForJobs(1, kPatience));
    if (GetParam() == Kind::Tcp) {
        EXPECT_TRUE(writer->closedByPrinter()) << "the silent client is still connected";
        EXPECT_EQ(port.recorder.notes(),
                  std::vector<std::string>{"the writer sent nothing for 1 s: its connection is "
                                           "closed"});
        port.connect()->write("de");
    } else {
        writer->write("de");
    }
    ASSERT_TRUE(port.recorder.waitForJobs(2, kPatience));
    EXPECT_EQ(port.recorder.jobs(), (std::vector<std::string>{"abc", "de"}));
}

TEST_P(PortContract, HangupClosesTheWritersSideAfterTheGivenBytes) {
    Faults faults;
    faults.hangupAfter = 10;
    PortUnderTest port(GetParam(), {}, faults);
    const auto writer = port.connect();
    writer->write("0123456789abcdefghij");
    ASSERT_TRUE(port.recorder.waitForJobs(1, kPatience));
    EXPECT_EQ(port.recorder.jobs()[0], "0123456789");
    EXPECT_EQ(port.recorder.received(), "0123456789");
    EXPECT_TRUE(writer->closedByPrinter());
}

// A serial printer at 9600 baud with a 512-byte buffer: the line's bytes are taken at 960 a
// second, XOFF holds the writer while the buffer is full, and a status query still gets its
// answer before the job has been printed.
TEST_P(PortContract, TakesBytesAtTheLinesSpeedAndHoldsTheWriterWithXoff) {
    if (GetParam() == Kind::Tcp)
        GTEST_SKIP() << "TCP has no line speed: a socket's own flow control paces the writer";
    PortUnderTest port(GetParam(), {}, {}, SerialLine{9600, 512});
    auto writer = port.connect(); // raw: XOFF and XON arrive as bytes to read
    std::string job;
    while (job.size() < 2048)
        job += "line " + std::to_string(job.size()) + " of a long receipt\n";
    const std::string all = job + T::getStatusDrawer();
    const auto wire = std::chrono::duration<double>(static_cast<double>(all.size()) * 10 / 9600);

    const auto start = std::chrono::steady_clock::now();
    writer->write(all);
    std::string line; // what the printer sent back
    while (line.find('\x16') == std::string::npos || line.find(kXon) == std::string::npos) {
        const auto byte = writer->readByte(kPatience);
        ASSERT_TRUE(byte) << "the printer sent only " << ::testing::PrintToString(line);
        line += static_cast<char>(*byte);
    }
    EXPECT_EQ(line, (std::string{kXoff, '\x16', kXon})) << "hold, answer, go on";
    ASSERT_TRUE(port.recorder.waitForReceived(all.size(), kPatience));
    const auto taken = std::chrono::steady_clock::now() - start;
    EXPECT_GE(taken, wire * 0.9) << "faster than the line";
    EXPECT_LT(taken, wire * 2 + 1s) << "far slower than the line";

    writer.reset();
    ASSERT_TRUE(port.recorder.waitForJobs(1, kPatience));
    EXPECT_EQ(port.recorder.jobs()[0], all);
    EXPECT_TRUE(contains(port.recorder.transcript(), at(job.size(), "DLE EOT 1 → answered 16")));
}

// A printer with its lid open prints nothing: it keeps the job, answers at once, reports the
// change, and prints the job whole once the lid is closed, as one job however long it waited.
TEST_P(PortContract, KeepsAJobWhileTheLidIsOpenAndPrintsItWholeOnceClosed) {
    PortUnderTest port(GetParam());
    auto writer = port.connect();
    const std::string enable = "\x1d\x61\x0f"; // GS a: every status group
    writer->write(enable);
    const PrinterState closed, open{.lidOpen = true};
    EXPECT_EQ(writer->read(4), automaticStatus(closed));
    port.controls.setState(open);
    EXPECT_EQ(writer->read(4), automaticStatus(open));

    std::string receipt;
    for (int line = 1; line <= 30; ++line)
        receipt += "Item " + std::to_string(line) + "  1 x 2,50\n";
    receipt += std::string("\x1dV\x01", 3); // GS V 1: a partial cut
    writer->write(receipt + T::getStatusTampa());
    EXPECT_EQ(writer->read(1), "\x36") << "off-line status at once, lid open";
    writer->write(T::getStatusPapel());
    EXPECT_EQ(writer->read(1), "\x12");
    EXPECT_EQ(port.recorder.transcript().size(), 1u) // GS a alone
        << "nothing printed with the lid open";
    // Past the idle timeout (1 s): silence must not end a job the printer holds up.
    EXPECT_FALSE(port.recorder.waitForJobs(1, 1500ms));

    port.controls.setState(closed);
    EXPECT_EQ(writer->read(4), automaticStatus(closed));
    const std::string whole = enable + receipt + T::getStatusTampa() + T::getStatusPapel();
    ASSERT_TRUE(port.recorder.waitForReceived(whole.size(), kPatience));
    EXPECT_EQ(port.recorder.received(), whole);
    writer.reset();
    ASSERT_TRUE(port.recorder.waitForJobs(1, kPatience));
    EXPECT_EQ(port.recorder.jobs(), std::vector<std::string>{whole});
    EXPECT_TRUE(contains(port.recorder.transcript(),
                         at(enable.size() + receipt.size(), "DLE EOT 2 → answered 36")));
}

// What a stopped printer keeps is bounded by its buffer: past it the writer is held, with XOFF
// on the terminal and by an unread socket on TCP, and let go when the printer prints again.
TEST_P(PortContract, HoldsTheWriterOnceAStoppedPrintersBufferIsFull) {
    const std::size_t buffer = 256;
    PortUnderTest port(GetParam(), {.paper = Paper::Out}, {}, {}, 1s, buffer);
    auto writer = port.connect(); // raw: XOFF and XON arrive as bytes to read
    std::string job;
    const std::size_t size = GetParam() == Kind::Pty ? 2048 : 4u << 20;
    while (job.size() < size)
        job += "line " + std::to_string(job.size()) + " of a long receipt\n";

    std::size_t taken = job.size();
    if (GetParam() == Kind::Pty) {
        writer->write(job); // the terminal's own buffers take this much
        EXPECT_EQ(writer->read(1), std::string(1, kXoff));
    } else {
        taken = writer->offer(job, 500ms);
        EXPECT_LT(taken, job.size() / 2) << "the socket was read past the buffer";
    }
    EXPECT_LE(port.recorder.received().size(), buffer) << "kept past the buffer";
    EXPECT_TRUE(port.recorder.transcript().empty()) << "printed without paper";

    // Paper loaded: the writer is let go, and the job arrives whole.
    port.controls.setState({});
    if (GetParam() == Kind::Pty) {
        EXPECT_EQ(writer->read(1), std::string(1, kXon));
    }
    writer->write(std::string_view(job).substr(taken));
    ASSERT_TRUE(port.recorder.waitForReceived(job.size(), kPatience));
    EXPECT_EQ(port.recorder.received(), job);
}

INSTANTIATE_TEST_SUITE_P(Ports, PortContract, ::testing::Values(Kind::Pty, Kind::Tcp),
                         [](const ::testing::TestParamInfo<Kind>& row) {
                             return row.param == Kind::Pty ? "Pty" : "Tcp";
                         });

} // namespace
} // namespace vq371::emu::test
