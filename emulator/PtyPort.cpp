// Serving the terminal: reading what the console writes, writing answers, noticing hang-ups.
#include "emulator/PtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>

namespace vq371::emu {

namespace {

void makeLink(const std::string& device, const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        throwErrno(("will not replace " + link).c_str());
    }
    // Made aside and renamed over, so the path never names nothing while a stale link goes.
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(device.c_str(), temporary.c_str()) != 0)
        throwErrno(("symlink " + temporary).c_str());
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwErrno(("rename to " + link).c_str());
    }
}

void removeLink(const std::string& device, const std::string& link) {
    std::array<char, PATH_MAX> target{};
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    // Only our own link: another emulator may have taken the path over since.
    if (n > 0 && std::string(target.data(), static_cast<std::size_t>(n)) == device)
        ::unlink(link.c_str());
}

} // namespace

PtyPort::PtyPort(Session& session, Controls& controls, std::string linkPath)
    : session_(session), controls_(controls), link_(std::move(linkPath)) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_)
        throwErrno("posix_openpt");
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throwErrno("unlockpt");
    std::array<char, 64> name{};
    if (::ptsname_r(master_.get(), name.data(), name.size()) != 0)
        throwErrno("ptsname_r");
    device_ = name.data();

    // On a pty the master's termios are the terminal's: bytes pass unchanged, nothing echoes.
    termios tio{};
    if (::tcgetattr(master_.get(), &tio) != 0)
        throwErrno("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(master_.get(), TCSANOW, &tio) != 0)
        throwErrno("tcsetattr");

    // Without inotify the port still works; it just looks for a new writer every 10 ms.
    opens_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (opens_ && ::inotify_add_watch(opens_.get(), device_.c_str(), IN_OPEN) < 0)
        opens_.reset();

    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    if (!wake_)
        throwErrno("eventfd");
    if (!link_.empty())
        makeLink(device_, link_);
    thread_ = std::thread([this] { serve(); });
}

PtyPort::~PtyPort() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
    if (!link_.empty())
        removeLink(device_, link_);
}

void PtyPort::writeBack(std::string_view bytes) {
    while (!bytes.empty() && master_) {
        const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyPort::serve() {
    using Clock = std::chrono::steady_clock;
    const Session::Reply reply = [this](std::string_view bytes) { writeBack(bytes); };
    std::array<char, 4096> buffer{};
    Clock::time_point lastByte{};
    // Nobody has the terminal open: the master reads EIO and polls as hung up until someone
    // opens it again, so wait for that open instead of spinning on the master.
    bool writerGone = false;

    for (;;) {
        int timeout = session_.idleTimeoutMs(lastByte);
        if (!session_.jobOpen() && writerGone && !opens_)
            timeout = 10;
        std::array<pollfd, 2> fds = {pollfd{wake_.get(), POLLIN, 0}, pollfd{-1, POLLIN, 0}};
        if (!writerGone)
            fds[1].fd = master_.get();
        else if (opens_)
            fds[1].fd = opens_.get();
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[0].revents)
            return;
        if (writerGone) {
            if (fds[1].revents) {
                std::array<char, 1024> events{};
                while (::read(opens_.get(), events.data(), events.size()) > 0) {
                }
            }
            writerGone = opens_ && fds[1].revents == 0;
            continue;
        }
        if (ready == 0) {
            session_.endJob();
            continue;
        }

        const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
        if (n > 0) {
            lastByte = Clock::now();
            std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
            const bool hangup = taken_.take(bytes, controls_.faults().hangupAfter);
            session_.feed(bytes, reply);
            if (hangup) {
                session_.endJob();
                master_.reset();
                return;
            }
        } else if (n < 0 && errno == EIO) {
            // The last writer closed the terminal. Linux hands over everything it wrote
            // before reporting EIO, so the job is complete.
            session_.endJob();
            writerGone = true;
        } else if (!(n < 0 && (errno == EINTR || errno == EAGAIN))) {
            return;
        }
    }
}

} // namespace vq371::emu
