// A pseudo-terminal pair for tests: the console writes to the slave, the test reads the master.
#include "support/Pty.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq371::test {
namespace {

using Clock = std::chrono::steady_clock;

// No newline (the slave's default ONLCR would change it), no XON/XOFF, nothing a job sends.
constexpr std::string_view kMarker = "\x1F<vq371 pty marker>\x1F";

// Rounds up, so 0.4 ms left becomes a 1 ms poll instead of 0, which would return at once; a
// deadline already past gives 0.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// The default argument reads errno at the call; callers that close something first pass the value
// they saved.
[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw std::runtime_error(what + ": " + std::strerror(error));
}

} // namespace

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        fail("posix_openpt");
    std::array<char, 64> name{};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name.data(), name.size()) != 0) {
        // errno is saved because close may overwrite it.
        const int error = errno;
        ::close(master_);
        fail("pty setup", error);
    }
    slavePath_ = name.data();
    // Non-blocking, so that a marker written into a stopped or full line cannot hang the test.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) {
        const int error = errno;
        ::close(master_);
        fail("open " + slavePath_, error);
    }
    // No termios call on the master: Linux applies them to the slave, whose defaults must stay.
    // The master's own side is raw from the start, so its reads give the bytes as they came.
    struct stat st {};
    ::fstat(slave_, &st);
    // st_rdev identifies the slave device. slaveDescriptors matches against it, because the node
    // under /dev/pts disappears once the master closes.
    slaveDevice_ = st.st_rdev;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    closeMaster();
    ::close(slave_);
}

bool PtyPair::readSome(std::string& into, std::size_t max, std::chrono::milliseconds wait) {
    if (master_ < 0)
        return false;
    pollfd p{master_, POLLIN, 0};
    // A hangup with no data (POLLHUP without POLLIN) counts as nothing came.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0 || !(p.revents & POLLIN))
        return false;
    std::array<char, 4096> buf{};
    // Capped at both max and the buffer; readExactly relies on max so it never takes bytes beyond
    // the n it wants.
    const ssize_t n = ::read(master_, buf.data(), std::min(max, buf.size()));
    if (n <= 0)
        return false;
    into.append(buf.data(), static_cast<std::size_t>(n));
    return true;
}

bool PtyPair::writeToSlave(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // slave_ is non-blocking, so a line stopped by XOFF or a full buffer gives EAGAIN. The
        // loop then waits for POLLOUT until the deadline.
        const ssize_t n = ::write(slave_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        pollfd p{slave_, POLLOUT, 0};
        // Any other error, such as EIO after a hangup, or no room by the deadline, gives false.
        if (errno != EAGAIN || ::poll(&p, 1, millisecondsUntil(deadline)) <= 0)
            return false;
    }
    return true;
}

std::string PtyPair::readWritten(std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = Clock::now() + timeout;
    // The marker goes out through the slave behind the bytes already written there, so it arrives
    // after all of them.
    if (master_ < 0 || !writeToSlave(kMarker, deadline))
        return got;
    // A marker that has only partly arrived does not end the loop yet.
    while (!got.ends_with(kMarker)) {
        const auto left = std::chrono::milliseconds(millisecondsUntil(deadline));
        // On timeout the result may end with part of the marker, and the test's comparison then
        // fails.
        if (left.count() == 0 || !readSome(got, SIZE_MAX, left))
            return got;
    }
    got.resize(got.size() - kMarker.size());
    return got;
}

std::string PtyPair::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = Clock::now() + timeout;
    // Each read is limited to what is still missing, so later bytes stay in the pty for the next
    // call.
    while (got.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // duration_cast truncates, so less than a millisecond left ends the loop.
        if (left.count() <= 0)
            break;
        readSome(got, n - got.size(), left);
    }
    return got;
}

void PtyPair::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else if (errno != EINTR) {
            fail("write to pty master");
        }
    }
}

void PtyPair::closeMaster() {
    if (master_ >= 0)
        ::close(master_);
    // After -1, readSome and readWritten return nothing.
    master_ = -1;
}

termios PtyPair::slaveTermios() const {
    termios t{};
    if (::tcgetattr(slave_, &t) != 0)
        fail("tcgetattr " + slavePath_);
    return t;
}

int PtyPair::slaveDescriptors() const {
    namespace fs = std::filesystem;
    // Iteration errors go into ec, so an unreadable /proc/self/fd counts as 0.
    std::error_code ec;
    int count = 0;
    // By device number: once the master is gone the slave's node is removed from /dev/pts.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        struct stat st {};
        // stat follows the /proc link to the open file; the iterator's own directory descriptor is
        // not a character device and is not counted.
        if (::stat(entry.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == slaveDevice_)
            ++count;
    }
    return count;
}

int descriptorsOpenOn(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Canonicalising resolves a symlinked path. The raw path is compared too, which still matches
    // if canonicalisation fails.
    const fs::path wanted = fs::weakly_canonical(path, ec);
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (!linkError && (target == wanted || target == path))
            ++count;
    }
    return count;
}

} // namespace vq371::test
