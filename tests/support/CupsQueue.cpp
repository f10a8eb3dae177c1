// A raw CUPS queue of the running cupsd that delivers each document to a loopback listener.
#include "support/CupsQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vq371::test {
namespace {

// Shared by every instance in the process; with the pid it keeps queue names distinct between
// fixtures alive at the same time and between test processes.
std::atomic<int> queueCounter{0};

// A status of -1 from runCommand, which stands for a failed spawn or a child ended by a signal,
// also throws, and the message carries the command's merged output.
void require(const CommandResult& r, const std::string& what) {
    if (r.status != 0)
        throw std::runtime_error(what + " failed (" + std::to_string(r.status) + "): " + r.output);
}

// Stops at EOF or at any read error other than EINTR, and returns what was collected so far
// instead of throwing.
std::string readAll(int fd) {
    std::string data;
    std::array<char, 65536> buf{};
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0)
            data.append(buf.data(), static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return data;
    }
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copies do not keep close-on-exec, so the child keeps them as stdout and stderr
    // while both original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    CommandResult result;
    // The status stays -1, and the output holds the error text, so require reports a message like
    // "lpadmin failed (-1): lpadmin: No such file or directory".
    if (spawned != 0) {
        ::close(out[0]);
        result.output = argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    result.output = readAll(out[0]);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, the same status as a failed spawn.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CupsQueue::CupsQueue() {
    // A failed lpstat spawn also throws here, because its output lacks the phrase.
    if (runCommand({"lpstat", "-r"}).output.find("scheduler is running") == std::string::npos)
        throw std::runtime_error("cupsd is not running: start it with scripts/cupsd.sh start");

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, so the kernel picks a free port, which getsockname
    // then reads back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The chain stops at the first call that fails, so errno describes that call. The thread has
    // not started yet, so shutdown(false) only closes what was opened.
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0 || listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // errno is saved before shutdown, because its close calls may change it.
        const std::string reason = std::strerror(errno);
        shutdown(false);
        throw std::runtime_error("loopback listener: " + reason);
    }
    const int port = ntohs(addr.sin_port);
    // For example, "VQ371-Test-4242-1" for the first queue of process 4242.
    name_ = "VQ371-Test-" + std::to_string(::getpid()) + "-" + std::to_string(++queueCounter);
    // The thread exists before the queue does. If lpadmin then fails, shutdown(false) must stop it
    // before the exception leaves the constructor, because destroying a joinable std::thread calls
    // std::terminate.
    thread_ = std::thread([this] { serve(); });
    try {
        require(runCommand({"lpadmin", "-p", name_, "-E", "-v",
                            "socket://127.0.0.1:" + std::to_string(port)}),
                "lpadmin -p " + name_);
    } catch (...) {
        shutdown(false);
        throw;
    }
}

CupsQueue::~CupsQueue() {
    shutdown(true);
}

void CupsQueue::shutdown(bool removeQueue) {
    // A queue left behind is reported, but the listener and its thread go away regardless.
    if (removeQueue) {
        try {
            // Failures are recorded with ADD_FAILURE and not thrown, because this runs from the
            // destructor.
            require(runCommand({"lpadmin", "-x", name_}), "lpadmin -x " + name_);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    if (thread_.joinable()) {
        // One byte on the pipe wakes the poll in serve or in readDocument; a document still being
        // read is dropped.
        const char stop = 'x';
        [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    // The descriptors are closed only after join, so serve never polls a closed descriptor.
    // Resetting them to -1 makes a second call harmless.
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0)
            ::close(fd);
    listener_ = stopPipe_[0] = stopPipe_[1] = -1;
}

// Reads one connection until EOF; false when the fixture is being torn down meanwhile.
bool CupsQueue::readDocument(int conn, std::string& document) {
    std::array<char, 65536> buf{};
    for (;;) {
        // The stop pipe is polled with the connection, so teardown can end a connection that never
        // reaches EOF.
        std::array<pollfd, 2> fds{{{conn, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Stop is checked before reading, so teardown wins even while data is pending.
        if (fds[1].revents)
            return false;
        const ssize_t n = ::read(conn, buf.data(), buf.size());
        if (n > 0)
            document.append(buf.data(), static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return true;
    }
}

void CupsQueue::serve() {
    for (;;) {
        std::array<pollfd, 2> fds{{{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        // A failed accept is ignored, and the loop polls again.
        const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        std::string document;
        // Connections are served one at a time, so documents_ keeps the order in which the
        // connections were accepted.
        const bool whole = readDocument(conn, document);
        ::close(conn);
        // false means a stop was requested; the partial document is discarded and the thread ends.
        if (!whole)
            return;
        {
            std::lock_guard lock(mutex_);
            documents_.push_back(std::move(document));
        }
        arrived_.notify_all();
    }
}

std::vector<std::string> CupsQueue::waitForDocuments(std::size_t count,
                                                     std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate form rechecks after spurious wakeups and is false only when the timeout passes
    // with fewer than count documents; the ones that arrived are still returned.
    if (!arrived_.wait_for(lock, timeout, [&] { return documents_.size() >= count; }))
        ADD_FAILURE() << "queue " << name_ << ": " << documents_.size() << " of " << count
                      << " documents arrived within " << timeout.count() << " s";
    // For example, with count 3 and 2 arrived, 2 are returned; if 5 arrived, only the first 3 are
    // returned.
    const auto n = std::min(count, documents_.size());
    return {documents_.begin(), documents_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<std::string> CupsQueue::documents() {
    std::lock_guard lock(mutex_);
    // The copy is taken under the lock because serve may append at the same time.
    return documents_;
}

void CupsQueue::disable(const std::string& reason) {
    require(runCommand(withReason("cupsdisable", reason)), "cupsdisable");
}
void CupsQueue::enable() {
    require(runCommand({"cupsenable", name_}), "cupsenable");
}
void CupsQueue::reject(const std::string& reason) {
    require(runCommand(withReason("cupsreject", reason)), "cupsreject");
}
void CupsQueue::accept() {
    require(runCommand({"cupsaccept", name_}), "cupsaccept");
}

std::vector<std::string> CupsQueue::withReason(const std::string& command,
                                               const std::string& reason) const {
    // An empty reason leaves out -r entirely instead of passing an empty argument.
    if (reason.empty())
        return {command, name_};
    return {command, "-r", reason, name_};
}

std::vector<QueuedJob> CupsQueue::jobs() {
    cups_job_t* list = nullptr;
    // The 0 asks for every user's jobs, and CUPS_WHICHJOBS_ALL includes completed ones.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, name_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<QueuedJob> result;
    // Clamping keeps a negative count from turning into a huge reserve; the loop below then runs
    // zero times.
    result.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        result.push_back({list[i].id, list[i].title, list[i].state});
    cupsFreeJobs(n, list);
    // Sorted by ascending job id; jobTitles keeps this order.
    std::sort(result.begin(), result.end(),
              [](const QueuedJob& a, const QueuedJob& b) { return a.id < b.id; });
    return result;
}

std::vector<std::string> CupsQueue::jobTitles() {
    const std::vector<QueuedJob> all = jobs();
    std::vector<std::string> titles;
    titles.reserve(all.size());
    for (const QueuedJob& job : all)
        titles.push_back(job.title);
    return titles;
}

} // namespace vq371::test
