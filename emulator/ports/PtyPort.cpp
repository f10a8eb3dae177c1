// Serving the terminal: reading what the console writes, writing answers, noticing hang-ups.
#include "emulator/ports/PtyPort.h"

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
#include <cstdio>
#include <cstring>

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

PtyPort::PtyPort(Session& session, Controls& controls, std::string linkPath, SerialLine line)
    : session_(session), controls_(controls), link_(std::move(linkPath)), line_(line) {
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
    // A console that never reads its answers must not stop the printer: what does not fit into
    // the terminal's input is lost, as on a serial line into a full receive buffer.
    const int flags = ::fcntl(master_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throwErrno("fcntl O_NONBLOCK");

    // Without inotify the port still works; it just looks for a new writer every 10 ms.
    opens_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (opens_ && ::inotify_add_watch(opens_.get(), device_.c_str(), IN_OPEN) < 0)
        opens_.reset();

    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    stateChanged_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_ || !stateChanged_)
        throwErrno("eventfd");
    controls_.watch(stateChanged_.get());
    if (!link_.empty())
        makeLink(device_, link_);
    thread_ = std::thread([this] { serve(); });
}

PtyPort::~PtyPort() {
    const std::uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) != sizeof one)
        std::fprintf(stderr, "vq371-emulator: cannot stop serving %s: %s\n", device_.c_str(),
                     std::strerror(errno));
    thread_.join();
    controls_.unwatch(stateChanged_.get());
    if (!link_.empty())
        removeLink(device_, link_);
}

void PtyPort::writeBack(std::string_view bytes) {
    while (!bytes.empty() && master_) {
        const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // EIO: nobody has the terminal open; EAGAIN: its input is full. Neither is a fault
            // of the printer, and the bytes are lost as on a real line.
            if (n < 0 && errno != EIO && errno != EAGAIN)
                std::fprintf(stderr, "vq371-emulator: %s: write: %s\n", device_.c_str(),
                             std::strerror(errno));
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyPort::arrive(std::string_view bytes, const Session::Reply& reply) {
    answerQueries(bytes, reply);
    inbox_.append(bytes);
}

void PtyPort::answerQueries(std::string_view bytes, const Session::Reply& reply) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        queryTail_.push_back(bytes[i]);
        if (queryTail_.size() > 3)
            queryTail_.erase(0, 1);
        const auto n = static_cast<std::uint8_t>(queryTail_.back());
        if (queryTail_.size() == 3 && queryTail_[0] == 0x10 && queryTail_[1] == 0x04 && n >= 1 &&
            n <= 4) {
            session_.answerOnArrival(arrived_ + i - 2, n, reply);
            queryTail_.clear();
        }
    }
    arrived_ += bytes.size();
}

void PtyPort::serve() {
    using Clock = std::chrono::steady_clock;
    const Session::Reply reply = [this](std::string_view bytes) { writeBack(bytes); };
    std::array<char, 4096> buffer{};
    Clock::time_point lastByte{};
    // Nobody has the terminal open: the master reads EIO and polls as hung up until someone
    // opens it again, so wait for that open instead of spinning on the master.
    bool writerGone = false;
    bool reopened = false;  // someone opened the terminal while the last job was still taken
    bool hangingUp = false; // the hang-up fault struck: the bytes before it are still taken

    // At a line speed, bytes wait in inbox_ and are taken as the line would carry them.
    const bool paced = line_.baud > 0;
    const double bytesPerSecond = line_.baud / 10.0;
    constexpr int kTickMs = 10;
    double carried = 0; // bytes the line has carried since the last take
    Clock::time_point carriedAt{};
    bool held = false; // XOFF sent, XON not yet
    const std::size_t full = line_.buffer - std::min<std::size_t>(256, line_.buffer / 4);
    const std::size_t roomAgain = line_.buffer / 2;

    for (;;) {
        if (paced && !inbox_.empty()) {
            const auto now = Clock::now();
            carried += bytesPerSecond * std::chrono::duration<double>(now - carriedAt).count();
            carriedAt = now;
            const std::size_t n = std::min(inbox_.size(), static_cast<std::size_t>(carried));
            if (n > 0) {
                carried -= static_cast<double>(n);
                session_.feed(std::string_view(inbox_).substr(0, n), reply);
                inbox_.erase(0, n);
                lastByte = now;
            }
            if (held && inbox_.size() <= roomAgain) {
                writeBack(std::string_view(&kXon, 1));
                held = false;
            }
            if (inbox_.empty() && hangingUp) {
                session_.endJob();
                master_.reset();
                return;
            }
            // The writer closed the terminal: its job ends once the buffer is printed.
            if (inbox_.empty() && writerGone)
                session_.endJob();
        }

        int timeout = session_.idleTimeoutMs(lastByte);
        if (!inbox_.empty())
            timeout = kTickMs;
        else if (!session_.jobOpen() && writerGone && !opens_)
            timeout = 10;
        const bool room = !paced || inbox_.size() < line_.buffer;
        std::array<pollfd, 3> fds = {pollfd{wake_.get(), POLLIN, 0}, pollfd{-1, POLLIN, 0},
                                     pollfd{stateChanged_.get(), POLLIN, 0}};
        if (writerGone)
            fds[1].fd = opens_ ? opens_.get() : -1;
        else if (room && !hangingUp)
            fds[1].fd = master_.get();
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            std::fprintf(stderr, "vq371-emulator: %s: poll: %s\n", device_.c_str(),
                         std::strerror(errno));
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[2].revents) {
            std::uint64_t count = 0;
            if (::read(stateChanged_.get(), &count, sizeof count) == sizeof count)
                session_.stateChanged(reply);
        }
        if (writerGone) {
            if (fds[1].fd >= 0 && fds[1].revents) {
                std::array<char, 1024> events{};
                while (::read(opens_.get(), events.data(), events.size()) > 0) {
                }
                reopened = true;
            }
            // Without inotify, the master is simply tried again.
            if (inbox_.empty() && (reopened || !opens_)) {
                writerGone = false;
                reopened = false;
            }
            continue;
        }
        if (ready == 0 || fds[1].fd < 0 || fds[1].revents == 0) {
            if (inbox_.empty() && session_.jobOpen() && session_.idleTimeoutMs(lastByte) == 0)
                session_.endJob();
            continue;
        }

        const std::size_t most = paced ? line_.buffer - inbox_.size() : buffer.size();
        const ssize_t n = ::read(master_.get(), buffer.data(), std::min(most, buffer.size()));
        if (n > 0) {
            std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
            const bool hangup = taken_.take(bytes, controls_.faults().hangupAfter);
            if (paced) {
                if (inbox_.empty()) {
                    carried = 0;
                    carriedAt = Clock::now();
                }
                arrive(bytes, reply);
                if (!held && inbox_.size() >= full) {
                    writeBack(std::string_view(&kXoff, 1));
                    held = true;
                }
                hangingUp = hangup;
                continue;
            }
            lastByte = Clock::now();
            // Status queries are answered even inside another command's data, as they arrive.
            answerQueries(bytes, reply);
            session_.feed(bytes, reply);
            if (hangup) {
                session_.endJob();
                master_.reset();
                return;
            }
        } else if (n < 0 && errno == EIO) {
            // The last writer closed the terminal. Linux hands over everything it wrote
            // before reporting EIO, so the job is complete once it has been taken.
            if (inbox_.empty())
                session_.endJob();
            writerGone = true;
        } else if (!(n < 0 && (errno == EINTR || errno == EAGAIN))) {
            std::fprintf(stderr, "vq371-emulator: %s: read: %s\n", device_.c_str(),
                         n < 0 ? std::strerror(errno) : "end of file");
            return;
        }
    }
}

} // namespace vq371::emu
