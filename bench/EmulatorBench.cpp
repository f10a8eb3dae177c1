// Emulator speed: parser throughput on a recording of every console job, how soon a status
// query written to the terminal is answered, and a crowd of TCP clients printing at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleJobs.h"
#include "emulator/doubles/Recorder.h"
#include "emulator/doubles/TcpPrinter.h"
#include "emulator/doubles/VirtualPrinter.h"
#include "emulator/ports/PtyPort.h"
#include "emulator/ports/TcpPort.h"
#include "emulator/protocol/Parser.h"
#include "emulator/record/Transcript.h"

namespace {

using namespace vq371::emu;

// Every button's job once, in the window's order, as the pty receives them.
const std::string& recordedStream() {
    static const std::string stream = [] {
        std::string all;
        for (const auto& job : samples::consoleJobs())
            all += job.bytes;
        return all;
    }();
    return stream;
}

class CountingSink : public EventSink {
public:
    void onEvent(const Event& e) override {
        ++events;
        unknown += e.cmd == Cmd::Unknown;
    }
    std::size_t events = 0;
    std::size_t unknown = 0;
};

void BM_ParseConsoleJobs(benchmark::State& state) {
    const std::string& stream = recordedStream();
    CountingSink sink;
    for (auto _ : state) {
        Parser parser(sink);
        parser.feed(stream);
        parser.finish();
    }
    if (sink.unknown)
        state.SkipWithError("the recording holds unknown sequences");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["events"] =
        static_cast<double>(sink.events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseConsoleJobs);

// The same, with every event turned into its transcript line.
void BM_TranscribeConsoleJobs(benchmark::State& state) {
    const std::string& stream = recordedStream();
    std::size_t characters = 0;
    for (auto _ : state) {
        Transcript transcript([&characters](std::size_t offset, const std::string& text) {
            characters += formatLine(offset, text).size();
        });
        Parser parser(transcript);
        parser.feed(stream);
        parser.finish();
        transcript.flush();
    }
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_TranscribeConsoleJobs);

// From the query's last byte written on the console's side of the terminal to its answer read
// there: the console gives the printer 500 ms.
void BM_StatusAnswerOnPty(benchmark::State& state) {
    VirtualPrinter printer;
    const int fd = ::open(printer.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the terminal");
        return;
    }
    const std::string query = "\x10\x04\x01";
    for (auto _ : state) {
        if (::write(fd, query.data(), query.size()) != 3) {
            state.SkipWithError("write failed");
            break;
        }
        pollfd p{fd, POLLIN, 0};
        char answer = 0;
        if (::poll(&p, 1, 500) != 1 || ::read(fd, &answer, 1) != 1 || answer != 0x16) {
            state.SkipWithError("no answer within 500 ms");
            break;
        }
    }
    ::close(fd);
}
BENCHMARK(BM_StatusAnswerOnPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The coupon written to a pty at 9600 baud (one write, as the console does), against its wire
// time: from the write to the last byte taken by the printer. ratio is the time over the wire
// time; the status query behind the coupon is answered before it has been taken.
void BM_CouponAt9600Baud(benchmark::State& state) {
    std::string coupon;
    for (const auto& job : samples::consoleJobs())
        if (job.name == "Cupom Fiscal")
            coupon = job.bytes;
    const std::string all = coupon + "\x10\x04\x01";
    const double wire = static_cast<double>(all.size()) * 10 / 9600;
    double seconds = 0, answeredAfter = 0;
    for (auto _ : state) {
        Controls controls({}, {});
        Recorder recorder;
        Session session(controls, recorder);
        PtyPort port(session, controls, {}, SerialLine{9600, 4096});
        const int fd = ::open(port.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (fd < 0 || ::tcgetattr(fd, &tio) != 0) {
            state.SkipWithError("cannot open the terminal");
            return;
        }
        ::cfmakeraw(&tio);
        tio.c_iflag |= IXON; // as the console keeps it: XOFF holds the writes
        ::tcsetattr(fd, TCSANOW, &tio);
        const auto start = std::chrono::steady_clock::now();
        if (::write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
            state.SkipWithError("write failed");
            return;
        }
        pollfd p{fd, POLLIN, 0};
        char answer = 0;
        if (::poll(&p, 1, 30000) != 1 || ::read(fd, &answer, 1) != 1 || answer != 0x16) {
            state.SkipWithError("no answer");
            return;
        }
        answeredAfter =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!recorder.waitForReceived(all.size(), std::chrono::seconds(60))) {
            state.SkipWithError("the coupon was not taken");
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
    }
    state.counters["bytes"] = static_cast<double>(all.size());
    state.counters["wire_s"] = wire;
    state.counters["taken_s"] = seconds;
    state.counters["ratio"] = seconds / wire;
    state.counters["answer_s"] = answeredAfter;
}
BENCHMARK(BM_CouponAt9600Baud)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Every console job over a port, as the console sends them (one write each) on one opening of
// the terminal or one connection: from the first write to the job taken whole.
bool writeAll(int fd, const std::string& bytes) {
    std::string_view left = bytes;
    while (!left.empty()) {
        const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void BM_ConsoleJobsOverPty(benchmark::State& state) {
    VirtualPrinter printer;
    std::size_t jobs = 0;
    for (auto _ : state) {
        const int fd = ::open(printer.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (fd < 0 || ::tcgetattr(fd, &tio) != 0) {
            state.SkipWithError("cannot open the terminal");
            return;
        }
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        for (const auto& job : samples::consoleJobs())
            if (::write(fd, job.bytes.data(), job.bytes.size()) !=
                static_cast<ssize_t>(job.bytes.size())) {
                state.SkipWithError("write failed");
                return;
            }
        ::close(fd);
        if (!printer.waitForJobs(++jobs, std::chrono::seconds(30))) {
            state.SkipWithError("the jobs were not taken");
            return;
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * recordedStream().size()));
}
BENCHMARK(BM_ConsoleJobsOverPty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConsoleJobsOverTcp(benchmark::State& state) {
    TcpPrinter printer;
    std::size_t jobs = 0;
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(printer.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("cannot connect");
            return;
        }
        for (const auto& job : samples::consoleJobs())
            if (!writeAll(fd, job.bytes)) {
                state.SkipWithError("send failed");
                return;
            }
        ::close(fd);
        if (!printer.waitForJobs(++jobs, std::chrono::seconds(30))) {
            state.SkipWithError("the jobs were not taken");
            return;
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * recordedStream().size()));
}
BENCHMARK(BM_ConsoleJobsOverTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The printer's side of a crowd: when each cut was parsed and when its job ended.
class CutToEnd : public SessionListener, public EventSink {
public:
    using Clock = std::chrono::steady_clock;

    void onEvent(const Event& e) override {
        if (e.cmd == Cmd::Cut || e.cmd == Cmd::FullCut || e.cmd == Cmd::PartialCut)
            lastCut_ = Clock::now();
    }
    void received(std::string_view) override {}
    void unknownAt(std::size_t) override {}
    void jobEnded(const JobRecord&) override {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (lastCut_)
            latencies_.push_back(std::chrono::duration<double>(now - *lastCut_).count());
        lastCut_.reset();
        ++jobs_;
        changed_.notify_all();
    }

    bool waitForJobs(std::size_t count, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return jobs_ >= count; });
    }
    std::vector<double> latencies() {
        std::lock_guard lock(mutex_);
        return latencies_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> lastCut_; // of the job being parsed, on the port's thread
    std::vector<double> latencies_;
    std::size_t jobs_ = 0;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const auto at =
        static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[at];
}

// 50 clients connect at once and each sends the coupon and closes; the printer serves them one
// at a time. jobs_per_s over the whole crowd; cut_to_end_p99_ms from the cut parsed to the
// job-ended event, which everything shown of a job waits for; sent_to_closed_p99_ms from a
// client's last byte to the printer closing its connection, its wait in the queue included.
void BM_CouponCrowdOverTcp(benchmark::State& state) {
    constexpr int kClients = 50;
    std::string coupon;
    for (const auto& job : samples::consoleJobs())
        if (job.name == "Cupom Fiscal")
            coupon = job.bytes;
    Controls controls({}, {});
    CutToEnd printer;
    Session session(controls, printer, {&printer});
    TcpPort port(session, controls, "127.0.0.1", 0);
    std::mutex mutex;
    std::vector<double> waited;
    double seconds = 0;
    std::size_t jobs = 0;
    bool failed = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> crowd;
            crowd.reserve(kClients);
            for (int i = 0; i < kClients; ++i)
                crowd.emplace_back([&] {
                    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_port = htons(port.port());
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    char end = 0;
                    bool ok =
                        fd >= 0 &&
                        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        writeAll(fd, coupon) && ::shutdown(fd, SHUT_WR) == 0;
                    const auto sent = std::chrono::steady_clock::now();
                    pollfd p{fd, POLLIN, 0};
                    ok = ok && ::poll(&p, 1, 60000) == 1 && ::recv(fd, &end, 1, 0) == 0;
                    const auto closed = std::chrono::steady_clock::now();
                    if (fd >= 0)
                        ::close(fd);
                    std::lock_guard lock(mutex);
                    failed = failed || !ok;
                    waited.push_back(std::chrono::duration<double>(closed - sent).count());
                });
        }
        jobs += kClients;
        if (failed || !printer.waitForJobs(jobs, std::chrono::seconds(60))) {
            state.SkipWithError("a client was not served");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const std::vector<double> cutToEnd = printer.latencies();
    if (cutToEnd.size() != jobs) {
        state.SkipWithError("a coupon without its cut");
        return;
    }
    state.counters["jobs_per_s"] = static_cast<double>(jobs) / seconds;
    state.counters["cut_to_end_p99_ms"] = percentile(cutToEnd, 0.99) * 1000;
    state.counters["sent_to_closed_p99_ms"] = percentile(waited, 0.99) * 1000;
}
BENCHMARK(BM_CouponCrowdOverTcp)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
