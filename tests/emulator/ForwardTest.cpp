// The emulator between the software and a printer (--forward): a client -> emulator A ->
// emulator B standing for the real printer, over loopback TCP and over a pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <csignal>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ConsoleJobs.h"
#include "EmulatorProgram.h"
#include "Support.h"
#include "emulator/render/Png.h"

namespace vq371::emu::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::uint16_t listeningPort(Program& program) {
    const std::string line = program.lineStartingWith("listening on ");
    if (line.empty())
        return 0;
    return static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
}

// A port nobody listens on: bound, read and let go.
std::uint16_t freePort() {
    UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throwErrno("bind");
    return ntohs(address.sin_port);
}

std::optional<std::uint8_t> readByte(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    std::uint8_t byte = 0;
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1 && ::recv(fd, &byte, 1, 0) == 1)
        return byte;
    return std::nullopt;
}

std::vector<fs::path> pages(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png")
            found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// The client's job: a receipt of the console, a status query, and a last line with its cut.
struct Receipt {
    std::string before, query, after;
    std::string all() const { return before + query + after; }
};

Receipt receiptAsking(std::uint8_t n) {
    return {samples::consoleJobs().front().bytes, std::string{0x10, 0x04, static_cast<char>(n)},
            "Obrigado\n\x1dV\x01"};
}

// What both emulators wrote of their one job: the bytes, and the same pages dot for dot.
void expectSameJob(const fs::path& a, const fs::path& b, const std::string& sent) {
    EXPECT_EQ(fileText(a / "job-0001.bin"), sent);
    EXPECT_EQ(fileText(b / "job-0001.bin"), sent);
    const std::vector<fs::path> printedByA = pages(a), printedByB = pages(b);
    ASSERT_FALSE(printedByA.empty());
    ASSERT_EQ(printedByA, printedByB);
    for (const fs::path& page : printedByA)
        EXPECT_TRUE(readPng(a / page) == readPng(b / page)) << page;
}

TEST(Forward, OverTcpTheSoftwareGetsThePrintersAnswerAndBothPrintTheSame) {
    TempDir dir;
    Program b({"--listen", "127.0.0.1:0", "--lid", "open", "--out", (dir.path() / "b").string()});
    const std::uint16_t printer = listeningPort(b);
    ASSERT_NE(printer, 0);
    const std::string target = "tcp:127.0.0.1:" + std::to_string(printer);
    Program a(
        {"--listen", "127.0.0.1:0", "--forward", target, "--out", (dir.path() / "a").string()});
    const std::uint16_t port = listeningPort(a);
    ASSERT_NE(port, 0);

    const Receipt receipt = receiptAsking(2);
    {
        const UniqueFd client = connectTo(port);
        sendAll(client.get(), receipt.before + receipt.query);
        // The lid of the printer behind is open; A itself would answer 12.
        EXPECT_EQ(readByte(client.get(), 10s), 0x36);
        sendAll(client.get(), receipt.after);
    }
    ASSERT_NE(a.lineStartingWith("== job 1 "), "");
    b.say("lid closed\n");
    ASSERT_NE(b.lineStartingWith("== job 1 "), "");
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);

    expectSameJob(dir.path() / "a", dir.path() / "b", receipt.all());
    const std::string transcript = fileText(dir.path() / "a" / "job-0001.txt");
    const std::size_t queryAt = receipt.before.size();
    EXPECT_NE(transcript.find("ms  " + at(0, "ESC a 1 — centre")), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("→"), std::string::npos);
    EXPECT_NE(transcript.find(at(queryAt, "DLE EOT 2\n")), std::string::npos) << transcript;
    EXPECT_NE(
        transcript.find(at(queryAt + 3, "36 — DLE EOT 2: 36 (lid open, stopped at the paper end)")),
        std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("←"), std::string::npos);
    const std::string size = std::to_string(receipt.all().size());
    EXPECT_NE(transcript.find("-- forwarded " + size + " of " + size + " bytes: "),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("-- answer delays: "), std::string::npos) << transcript;

    const auto record = nlohmann::json::parse(fileText(dir.path() / "a" / "job-0001.json"));
    const auto& forward = record.at("forward");
    EXPECT_EQ(forward.at("target"), target);
    ASSERT_EQ(forward.at("answers").size(), 1u);
    EXPECT_EQ(forward.at("answers")[0].at("bytes"), "36");
    EXPECT_EQ(forward.at("answers")[0].at("offset"), queryAt + 3);
    EXPECT_EQ(forward.at("bytes_accepted"), receipt.all().size());
}

TEST(Forward, OverASerialLineAtNineThousandSixHundredBaudTheBytesArriveWhole) {
    TempDir dir;
    const std::string line = (dir.path() / "printer").string();
    // A small input buffer: B sends XOFF within the job.
    Program b(
        {"--pty", line, "--baud", "9600", "--buffer", "512", "--out", (dir.path() / "b").string()});
    ASSERT_NE(b.lineStartingWith("vq371-emulator: serving "), "");
    Program a({"--listen", "127.0.0.1:0", "--forward", line + "?flow=soft", "--out",
               (dir.path() / "a").string()});
    const std::uint16_t port = listeningPort(a);
    ASSERT_NE(port, 0);

    const Receipt receipt = receiptAsking(4);
    {
        const UniqueFd client = connectTo(port);
        sendAll(client.get(), receipt.all());
        // Behind the receipt on a line of 960 bytes a second.
        EXPECT_EQ(readByte(client.get(), 20s), 0x12);
    }
    ASSERT_NE(a.lineStartingWith("== job 1 "), "");
    ASSERT_NE(b.lineStartingWith("== job 1 "), "");
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
    expectSameJob(dir.path() / "a", dir.path() / "b", receipt.all());
    EXPECT_NE(
        fileText(dir.path() / "a" / "job-0001.txt").find("12 — DLE EOT 4: 12 (nothing to report)"),
        std::string::npos);
}

// A printer that takes 960 bytes a second: the software is read no faster, within bounded
// memory, however much it offers.
TEST(Forward, ASlowPrinterHoldsTheSoftware) {
    TempDir dir;
    const std::string line = (dir.path() / "printer").string();
    Program b({"--pty", line, "--baud", "9600", "--no-json"});
    ASSERT_NE(b.lineStartingWith("vq371-emulator: serving "), "");
    Program a({"--listen", "127.0.0.1:0", "--forward", line + "?flow=soft", "--no-json"});
    const std::uint16_t port = listeningPort(a);
    ASSERT_NE(port, 0);

    const UniqueFd client = connectTo(port);
    const std::string chunk(std::size_t{64} * 1024, 'x');
    constexpr std::size_t kOffered = std::size_t{64} << 20;
    std::size_t taken = 0;
    // Until the client's writes stop going through for a second, or all was taken.
    while (taken < kOffered) {
        pollfd p{client.get(), POLLOUT, 0};
        if (::poll(&p, 1, 1000) != 1)
            break;
        const ssize_t n =
            ::send(client.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ASSERT_GT(n, 0);
        taken += static_cast<std::size_t>(n);
    }
    // The sockets' buffers take a few megabytes; A keeps at most 64 KiB more.
    EXPECT_LT(taken, std::size_t{24} << 20);
    EXPECT_LT(peakResidentKb(a.pid()), 200 * 1024);
}

TEST(Forward, APrinterGoneMidJobClosesTheSoftwaresConnectionAndSaysWhere) {
    TempDir dir;
    Program b({"--listen", "127.0.0.1:0", "--no-json"});
    const std::uint16_t printer = listeningPort(b);
    ASSERT_NE(printer, 0);
    const auto errors = dir.path() / "a.err";
    Program a({"--listen", "127.0.0.1:0", "--forward", "tcp:127.0.0.1:" + std::to_string(printer),
               "--out", (dir.path() / "a").string()},
              {}, errors.string());
    const std::uint16_t port = listeningPort(a);
    ASSERT_NE(port, 0);

    const UniqueFd client = connectTo(port);
    const Receipt receipt = receiptAsking(1);
    sendAll(client.get(), receipt.before + receipt.query);
    ASSERT_TRUE(readByte(client.get(), 10s).has_value());
    ::kill(b.pid(), SIGKILL);
    b.exitStatus();
    // The software's connection ends: its next bytes fail or the end is read.
    pollfd p{client.get(), POLLIN, 0};
    ::send(client.get(), receipt.after.data(), receipt.after.size(), MSG_NOSIGNAL);
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char byte = 0;
    EXPECT_LE(::recv(client.get(), &byte, 1, 0), 0);

    ASSERT_NE(a.lineStartingWith("== job 1 "), "");
    const std::string transcript = fileText(dir.path() / "a" / "job-0001.txt");
    const std::size_t taken = receipt.before.size() + 3;
    EXPECT_NE(transcript.find(at(taken, "the printer went away after taking " +
                                            std::to_string(taken) + " of the ")),
              std::string::npos)
        << transcript;
    // A serves on: the next client is taken, and refused at once as the printer is gone.
    const UniqueFd next = connectTo(port);
    pollfd q{next.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&q, 1, 10000), 1);
    EXPECT_EQ(::recv(next.get(), &byte, 1, 0), 0);
    EXPECT_EQ(a.stop(), 0);
    const std::string said = fileText(errors);
    EXPECT_NE(said.find("the printer went away: "), std::string::npos) << said;
    EXPECT_NE(said.find("cannot forward to tcp:127.0.0.1:" + std::to_string(printer) + ": "),
              std::string::npos)
        << said;
}

TEST(Forward, AnUnreachablePrinterAtStartIsNamedWithTheReason) {
    const std::string refused = "tcp:127.0.0.1:" + std::to_string(freePort());
    const struct {
        std::string target;
        std::string message;
    } cases[] = {
        {refused, "vq371-emulator: cannot forward to " + refused + ": Connection refused\n"},
        {"/nonexistent/lp0", "vq371-emulator: cannot forward to /nonexistent/lp0: "},
        {"tcp:printer", "vq371-emulator: cannot forward to tcp:printer: expected tcp:HOST:PORT\n"},
        {"printer", "vq371-emulator: cannot forward to printer: not a serial port name\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        const auto errors = dir.path() / "stderr";
        const Finished run = runToEnd({"--listen", "127.0.0.1:0", "--forward", c.target},
                                      "/dev/null", errors.string());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(fileText(errors).rfind(c.message, 0), 0u) << fileText(errors);
    }
}

// A named printer of several takes its target as a key, and is held to it as the single one is.
TEST(Forward, ANamedPrintersTargetIsReachedAtStart) {
    const std::string refused = "tcp:127.0.0.1:" + std::to_string(freePort());
    TempDir dir;
    const auto errors = dir.path() / "stderr";
    const Finished run = runToEnd({"--printer", "bar:listen=127.0.0.1:0", "--printer",
                                   "kitchen:listen=127.0.0.1:0,forward=" + refused},
                                  "/dev/null", errors.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(fileText(errors).find("cannot forward to " + refused + ": Connection refused"),
              std::string::npos)
        << fileText(errors);
}

TEST(Forward, WithRetryItWaitsForThePrinterAndSaysWhy) {
    TempDir dir;
    const std::uint16_t printer = freePort();
    const std::string target = "tcp:127.0.0.1:" + std::to_string(printer);
    const auto errors = dir.path() / "a.err";
    Program a({"--listen", "127.0.0.1:0", "--forward", target, "--forward-retry"}, {},
              errors.string());
    // Its first failure, before the printer comes.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fileText(errors).find("trying again") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(
        fileText(errors).find("cannot forward to " + target + ": Connection refused; trying again"),
        std::string::npos);
    Program b({"--listen", "127.0.0.1:" + std::to_string(printer), "--no-json"});
    EXPECT_NE(listeningPort(b), 0);
    EXPECT_NE(listeningPort(a), 0);
    EXPECT_EQ(a.stop(), 0);
}

} // namespace
} // namespace vq371::emu::test
