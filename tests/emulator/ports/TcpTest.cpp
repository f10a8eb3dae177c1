// The virtual printer on a loopback TCP port, as a raw socket queue of CUPS reaches it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "emulator/Support.h"
#include "emulator/doubles/Recorder.h"
#include "emulator/doubles/TcpPrinter.h"
#include "emulator/ports/Fd.h"
#include "emulator/ports/TcpPort.h"
#include "printer/VQ371.h"

namespace vq371::emu {
namespace {

using namespace std::chrono_literals;
using test::connectTo;
using test::connectToLoopback;
// A deadline, not a measure: waits end as soon as the condition holds, and a loaded machine
// running the sanitizers needs many seconds to answer the deaf client's million queries.
constexpr auto kPatience = 60s;

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The hang-up fault counts per connection: after one hangs up, the next one is served again.
TEST(TcpPrinter, HangupCountsPerConnection) {
    Faults faults;
    faults.hangupAfter = 10;
    TcpPrinter printer({}, faults);
    sendAll(connectTo(printer.port()).get(), "0123456789abcdefghij");
    ASSERT_TRUE(printer.waitForJobs(1, kPatience));
    sendAll(connectTo(printer.port()).get(), "next");
    ASSERT_TRUE(printer.waitForJobs(2, kPatience));
    EXPECT_EQ(printer.jobs()[1], "next");
}

TEST(TcpPrinter, PrintsClientsConnectedAtOnceInTheOrderTheyConnected) {
    TcpPrinter printer;
    UniqueFd first = connectTo(printer.port());
    UniqueFd second = connectTo(printer.port());
    sendAll(second.get(), "second");
    second.reset();
    sendAll(first.get(), "first");
    first.reset();
    ASSERT_TRUE(printer.waitForJobs(2, kPatience));
    EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"first", "second"}));
}

TEST(TcpPrinter, ClosesAClientThatNeverReadsItsAnswersAndServesTheNext) {
    TcpPrinter printer; // the idle timeout (15 s) is beyond the patience: only the close helps
    UniqueFd deaf(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int small = 4096;
    ASSERT_EQ(::setsockopt(deaf.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    ASSERT_EQ(connectToLoopback(deaf.get(), printer.port()), 0);
    std::thread asking([fd = deaf.get()] {
        std::string queries;
        for (int i = 0; i < 700000; ++i)
            queries += TVQ371::getStatusTampa();
        std::string_view left = queries;
        while (!left.empty()) {
            const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return; // closed by the printer
            left.remove_prefix(static_cast<std::size_t>(n));
        }
    });
    UniqueFd next = connectTo(printer.port());
    sendAll(next.get(), "next");
    next.reset();
    const bool served = printer.waitForJobs(2, kPatience);
    ::shutdown(deaf.get(), SHUT_RDWR);
    asking.join();
    ASSERT_TRUE(served);
    EXPECT_EQ(printer.jobs()[1], "next");
    EXPECT_EQ(printer.notes(),
              std::vector<std::string>{"a client leaves 65536 bytes of answers unread: closed"});
}

// More clients than the queue holds, each printing several jobs at once: those past the queue
// wait in the listener's backlog for their turn instead of being turned away.
TEST(TcpPrinter, ServesEveryClientOfACrowdInItsTurn) {
    constexpr int kClients = 100;
    constexpr int kJobsEach = 10;
    constexpr std::string_view kPrinterStatus = "\x10\x04\x01"; // DLE EOT 1
    constexpr auto kTurn = 120s; // the last in the crowd waits for every job before it
    TcpPrinter printer;

    std::atomic<int> resets = 0, unanswered = 0, otherFailures = 0;
    auto printJobs = [&](int client) {
        for (int job = 0; job < kJobsEach; ++job) {
            UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (!fd || connectToLoopback(fd.get(), printer.port()) != 0) {
                ++(errno == ECONNRESET ? resets : otherFailures);
                continue;
            }
            const std::string text =
                "client " + std::to_string(client) + " job " + std::to_string(job) + "\n";
            auto send = [&](std::string_view bytes) {
                while (!bytes.empty()) {
                    const ssize_t n = ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    if (n <= 0) {
                        ++(errno == ECONNRESET || errno == EPIPE ? resets : otherFailures);
                        return false;
                    }
                    bytes.remove_prefix(static_cast<std::size_t>(n));
                }
                return true;
            };
            if (!send(text) || !send(kPrinterStatus))
                continue;
            pollfd p{fd.get(), POLLIN, 0};
            char answer = 0;
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kTurn).count()));
            const ssize_t got = ready == 1 ? ::recv(fd.get(), &answer, 1, 0) : -1;
            if (got < 0 && errno == ECONNRESET)
                ++resets;
            else if (got != 1)
                ++unanswered;
            else
                send("\x1dV\x01"); // the cut, after the answer was read
        }
    };
    std::vector<std::string> expected;
    for (int client = 0; client < kClients; ++client)
        for (int job = 0; job < kJobsEach; ++job)
            expected.push_back("client " + std::to_string(client) + " job " + std::to_string(job) +
                               "\n" + std::string(kPrinterStatus) + "\x1dV\x01");
    {
        std::vector<std::jthread> crowd;
        crowd.reserve(kClients);
        for (int client = 0; client < kClients; ++client)
            crowd.emplace_back(printJobs, client);
    }
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(otherFailures, 0);
    ASSERT_TRUE(printer.waitForJobs(expected.size(), kPatience));
    std::vector<std::string> printed = printer.jobs();
    std::ranges::sort(printed);
    std::ranges::sort(expected);
    EXPECT_EQ(printed, expected);
}

// Out of descriptors, accept fails for as long as it lasts: the port says so once and tries
// again after its pause, instead of spinning on a listener that stays readable.
TEST(TcpPort, ReportsAFailedAcceptAndTriesAgainAfterAPause) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer runtime opens a pipe to check memory while it inspects an object's type, and
    // with no descriptor left it takes every object for a corrupt one.
    GTEST_SKIP() << "the sanitizer runtime needs the descriptors this test takes away";
#endif
    Controls controls({}, {});
    Recorder recorder;
    Session session(controls, recorder, {&recorder.transcriber()});
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<std::string> reports;
    TcpPort port(session, controls, "127.0.0.1", 0, 15s, [&](const Error& error) {
        std::lock_guard lock(mutex);
        reports.emplace_back(error.what());
        reported.notify_all();
    });
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(client);

    // Every descriptor number below a low limit taken, so the printer's accept finds none.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<UniqueFd> fillers;
    fillers.emplace_back(::dup(client.get()));
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(fillers.back().get()) + 4;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (UniqueFd fd(::dup(client.get())); fd; fd = UniqueFd(::dup(client.get())))
        fillers.push_back(std::move(fd));

    ASSERT_EQ(connectToLoopback(client.get(), port.port()), 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(reported.wait_for(lock, kPatience, [&] { return !reports.empty(); }));
        EXPECT_NE(reports.front().find("accept"), std::string::npos) << reports.front();
    }
    fillers.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    sendAll(client.get(), "after the pause");
    client.reset();
    ASSERT_TRUE(recorder.waitForJobs(1, kPatience));
    EXPECT_EQ(recorder.jobs()[0], "after the pause");
    std::lock_guard lock(mutex);
    EXPECT_LE(reports.size(), 3u) << "accept was retried without a pause";
}

TEST(TcpPrinter, RefusesAPortInUse) {
    TcpPrinter first;
    EXPECT_THROW(TcpPrinter({}, {}, "127.0.0.1", first.port()), Error);
}

} // namespace
} // namespace vq371::emu
