// The forwarding emulator (--forward) between a client and a loopback printer: the latency it
// adds to each chunk, its throughput against a direct connection, and its peak memory under a
// 100 MB stream to a slow printer. The emulator is the real program.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/ports/Fd.h"

namespace {

using namespace vq371::emu;
using Clock = std::chrono::steady_clock;

std::uint16_t portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

UniqueFd connectTo(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throwErrno("connect");
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// A printer on a loopback port, one connection at a time on its own thread: it echoes what it
// takes (each byte stands for an answer) or only takes it, at most bytesPerMs when paced.
class LoopbackPrinter {
public:
    LoopbackPrinter(bool echo, std::size_t bytesPerMs = 0)
        : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), echo_(echo),
          bytesPerMs_(bytesPerMs) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), 8) != 0)
            throwErrno("listen");
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackPrinter() {
        stop_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }
    std::uint16_t port() const { return portOf(listener_.get()); }
    std::size_t taken() const { return taken_; }

private:
    void serve() {
        std::vector<char> buffer(std::size_t{64} * 1024);
        while (!stop_) {
            UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client)
                return;
            const int on = 1;
            ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            for (;;) {
                const std::size_t most =
                    bytesPerMs_ ? std::min(bytesPerMs_, buffer.size()) : buffer.size();
                const ssize_t n = ::recv(client.get(), buffer.data(), most, 0);
                if (n <= 0)
                    break;
                taken_ += static_cast<std::size_t>(n);
                if (echo_ && ::send(client.get(), buffer.data(), static_cast<std::size_t>(n),
                                    MSG_NOSIGNAL) != n)
                    break;
                if (bytesPerMs_) // the pace of a slow printer, not a wait for a condition
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    UniqueFd listener_;
    bool echo_;
    std::size_t bytesPerMs_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> taken_{0};
    std::thread thread_;
};

// vq371-emulator --listen 127.0.0.1:0 --forward tcp:127.0.0.1:PRINTER, its transcript thrown
// away; stopped with SIGTERM.
class ForwardingEmulator {
public:
    explicit ForwardingEmulator(std::uint16_t printer) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throwErrno("pipe2");
        UniqueFd readEnd(out[0]), writeEnd(out[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
        std::vector<std::string> args = {VQ371_EMULATOR_PROGRAM,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--no-json",
                                         "--forward",
                                         "tcp:127.0.0.1:" + std::to_string(printer)};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throwErrno("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        writeEnd.reset();
        // "listening on 127.0.0.1:PORT", then the transcript, drained on a thread of its own.
        std::string line;
        char c = 0;
        while (::read(readEnd.get(), &c, 1) == 1 && c != '\n')
            line += c;
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
        drain_ = std::thread([fd = std::move(readEnd)] {
            char sink[65536];
            while (::read(fd.get(), sink, sizeof sink) > 0) {
            }
        });
    }
    ~ForwardingEmulator() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        drain_.join();
    }
    std::uint16_t port() const { return port_; }
    long peakResidentKb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::thread drain_;
};

// Receipt text: what a point-of-sale program sends most.
std::string receiptText(std::size_t size) {
    static const std::string line = "1 x CAFE EXPRESSO              R$ 4,50\n";
    std::string out;
    out.reserve(size);
    while (out.size() < size)
        out += line;
    out.resize(size);
    return out;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            throwErrno("send");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void receive(int fd, std::size_t size) {
    char buffer[65536];
    while (size > 0) {
        const ssize_t n = ::recv(fd, buffer, std::min(size, sizeof buffer), 0);
        if (n <= 0)
            throwErrno("recv");
        size -= static_cast<std::size_t>(n);
    }
}

// A chunk to an echoing printer and its echo back: direct (arg 0) or through the emulator.
// The median round trip is the counter; the emulator's share is the difference.
void BM_ChunkRoundTrip(benchmark::State& state) {
    LoopbackPrinter printer(true);
    std::optional<ForwardingEmulator> emulator;
    if (state.range(0))
        emulator.emplace(printer.port());
    const UniqueFd client = connectTo(emulator ? emulator->port() : printer.port());
    const std::string chunk = receiptText(static_cast<std::size_t>(state.range(1)));
    std::vector<double> microseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        sendAll(client.get(), chunk);
        receive(client.get(), chunk.size());
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const auto middle = microseconds.begin() + static_cast<std::ptrdiff_t>(microseconds.size() / 2);
    std::nth_element(microseconds.begin(), middle, microseconds.end());
    state.counters["median_us"] = *middle;
    state.SetLabel(state.range(0) ? "through the emulator" : "direct");
}
BENCHMARK(BM_ChunkRoundTrip)->ArgsProduct({{0, 1}, {64, 1024}})->Iterations(2000);

// A job of receipt text, direct or through the emulator (arg 0), to a printer that takes bytes
// as fast as they come (arg 1: 0) or at most that many bytes a millisecond. The unpaced printer
// shows the emulator's own ceiling: it transcribes and draws every byte before reading more.
void BM_Throughput(benchmark::State& state) {
    const auto pace = static_cast<std::size_t>(state.range(1));
    LoopbackPrinter printer(false, pace);
    std::optional<ForwardingEmulator> emulator;
    if (state.range(0))
        emulator.emplace(printer.port());
    const std::string job = receiptText(pace ? std::size_t{1} << 20 : std::size_t{8} << 20);
    for (auto _ : state) {
        const std::size_t before = printer.taken();
        {
            const UniqueFd client = connectTo(emulator ? emulator->port() : printer.port());
            sendAll(client.get(), job);
        }
        // Done once the printer has every byte: a condition, waited on against a deadline.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (printer.taken() - before < job.size() && Clock::now() < deadline)
            std::this_thread::yield();
        if (printer.taken() - before < job.size())
            state.SkipWithError("the printer did not get the whole job");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
    state.SetLabel(state.range(0) ? "through the emulator" : "direct");
}
BENCHMARK(BM_Throughput)
    ->ArgsProduct({{0, 1}, {0, 256}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// MB of receipt text to a printer that takes 32 KB a millisecond at most: the emulator's peak
// resident memory afterwards, which stays flat when the software is held back.
void BM_PeakMemoryToASlowPrinter(benchmark::State& state) {
    const std::size_t total = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string chunk = receiptText(std::size_t{1} << 20);
    long peak = 0;
    for (auto _ : state) {
        LoopbackPrinter printer(false, std::size_t{32} * 1024);
        ForwardingEmulator emulator(printer.port());
        {
            const UniqueFd client = connectTo(emulator.port());
            for (std::size_t sent = 0; sent < total; sent += chunk.size())
                sendAll(client.get(), chunk);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (printer.taken() < total && Clock::now() < deadline)
            std::this_thread::yield();
        peak = emulator.peakResidentKb();
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_PeakMemoryToASlowPrinter)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
