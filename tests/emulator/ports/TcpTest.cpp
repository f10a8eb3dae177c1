// The virtual printer on a loopback TCP port, as a raw socket queue of CUPS reaches it.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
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
