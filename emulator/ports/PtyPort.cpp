// The terminal: opening it, its link, reading what the console writes and writing answers.
#include "emulator/ports/PtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

namespace vq371::emu {

namespace {

void makeLink(const std::string& device, const std::string& link) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        throwErrno("will not replace " + link);
    }
    // Made aside and renamed over, so the path never names nothing while a stale link goes.
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(device.c_str(), temporary.c_str()) != 0)
        throwErrno("symlink " + temporary);
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwErrno("rename to " + link);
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

// The master side as the loop's link: one writer's stretch, from an open of the terminal to
// the last close.
class PtyPort::Master : public Link {
public:
    Master(UniqueFd& master, const PortLoop& loop, const std::string& device)
        : master_(master), loop_(loop), device_(device) {}

    int fd() const override { return master_.get(); }
    bool xonXoff() const override { return true; }

    Read read(std::span<char> into) override {
        const ssize_t n = ::read(master_.get(), into.data(), into.size());
        if (n > 0)
            return {Got::Bytes, static_cast<std::size_t>(n)};
        // EIO: the last writer closed the terminal. Linux hands over everything it wrote
        // before reporting EIO, so the job is complete once it has been taken.
        if (n < 0 && errno == EIO)
            return {Got::Ended};
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return {Got::None};
        return {Got::Failed, 0, n < 0 ? errno : EIO};
    }

    void write(std::string_view bytes) override {
        while (!bytes.empty() && master_) {
            const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // EIO: nobody has the terminal open; EAGAIN: its input is full. Neither is a
                // fault of the printer, and the bytes are lost as on a real line.
                if (n < 0 && errno != EIO && errno != EAGAIN)
                    loop_.report(Error(ErrorKind::Io, device_,
                                       std::string("write: ") + std::strerror(errno)));
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    UniqueFd& master_;
    const PortLoop& loop_;
    const std::string& device_;
};

PtyPort::PtyPort(Session& session, Controls& controls, std::string linkPath, SerialLine line,
                 PortLoop::Report report)
    : link_(std::move(linkPath)), line_(line), loop_(session, controls, {}, std::move(report)) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_)
        throwErrno("posix_openpt");
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throwErrno("unlockpt");
    std::array<char, 64> name{};
    if (::ptsname_r(master_.get(), name.data(), name.size()) != 0)
        throwErrno("ptsname_r");
    device_ = name.data();
    loop_.rename(device_);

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

    if (!link_.empty())
        makeLink(device_, link_);
    loop_.start([this] { serve(); });
}

PtyPort::~PtyPort() {
    loop_.stop();
    if (!link_.empty())
        removeLink(device_, link_);
}

void PtyPort::serve() {
    Master master(master_, loop_, device_);
    std::optional<LinePacer> pacer;
    if (line_.baud > 0)
        pacer.emplace(line_);
    // A job ends after a second without a byte, when the writer keeps the port open.
    const IdleRule idle{std::chrono::seconds(1), false};
    for (;;) {
        switch (loop_.serve(master, idle, taken_, pacer ? &*pacer : nullptr)) {
        case PortLoop::End::Ended:
            // Nobody has the terminal open: the master reads EIO and polls as hung up until
            // someone opens it again, so wait for that open instead of spinning on the master.
            if (!waitForWriter())
                return;
            break;
        case PortLoop::End::HungUp:
            master_.reset();
            return;
        default:
            return;
        }
    }
}

bool PtyPort::waitForWriter() {
    // Without inotify, the master is simply tried again.
    if (!opens_)
        return loop_.wait(-1, 10) != PortLoop::Woke::Stopped;
    const PortLoop::Woke woke = loop_.wait(opens_.get(), -1);
    std::array<char, 1024> events{};
    while (woke == PortLoop::Woke::Ready &&
           ::read(opens_.get(), events.data(), events.size()) > 0) {
    }
    return woke != PortLoop::Woke::Stopped;
}

} // namespace vq371::emu
