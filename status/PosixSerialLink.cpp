// The serial link over a POSIX character device: open, raw transfer, purge, send, receive, close.
#include "status/PosixSerialLink.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "channels/IoError.h"
#include "channels/PortName.h"

namespace vq371 {
namespace {

using Clock = std::chrono::steady_clock;

// A close must not hang on a line that never drains (flow control held, other side gone).
constexpr std::chrono::milliseconds kDrainCap{1000};
constexpr std::chrono::milliseconds kDrainStep{2};

int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// False when the deadline passed first; a readiness that is really an error or a hang-up shows
// in the next read or write.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, msUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Bytes must pass unchanged both ways; speed, framing and handshake stay as the system has them.
termios rawTransfer(termios t) {
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP);
    // poll() reports a raw tty readable only once VMIN bytes are in; and with VMIN 0 an empty
    // read returns 0, which would read as a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

} // namespace

struct PosixSerialLink::Port {
    int fd;
    std::optional<termios> former; // set for ttys only

    Port(int descriptor, std::optional<termios> saved) : fd(descriptor), former(saved) {}
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    ~Port() {
        if (former) {
            drain();
            // TCSANOW: TCSADRAIN would wait again, without bound.
            ::tcsetattr(fd, TCSANOW, &*former);
        }
        ::close(fd);
    }

    // A pty reports an empty output queue at once; a UART may hold bytes for a while, and one
    // held by flow control forever, so what has not left by the cap is given up.
    void drain() const {
        const auto deadline = Clock::now() + kDrainCap;
        int queued = 0;
        while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(kDrainStep);
        if (queued > 0)
            ::tcflush(fd, TCOFLUSH);
        else
            ::tcdrain(fd);
    }
};

PosixSerialLink::PosixSerialLink(std::chrono::milliseconds sendCap) : sendCap_(sendCap) {}

PosixSerialLink::~PosixSerialLink() = default;

void PosixSerialLink::close() {
    port_.reset();
}

bool PosixSerialLink::connect(const Text16& portName) {
    close();
    std::string path;
    try {
        path = devicePathForPort(portName);
    } catch (const IoError&) {
        return false;
    }
    // Never O_CREAT or O_TRUNC; O_NONBLOCK so that opening waits for no carrier and every
    // later wait is our own poll() against a deadline.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::optional<termios> former;
    termios t{};
    if (::isatty(fd) && ::tcgetattr(fd, &t) == 0)
        former = t;
    auto port = std::make_unique<Port>(fd, former);
    if (former) {
        const termios raw = rawTransfer(t);
        if (::tcsetattr(fd, TCSANOW, &raw) != 0)
            return false;
        // A pty has no modem lines; the request fails there and that is fine.
        int lines = TIOCM_RTS | TIOCM_DTR;
        ::ioctl(fd, TIOCMBIS, &lines);
    }
    port_ = std::move(port);
    purge();
    return true;
}

// Received bytes only: flushing output on a pty throws away what the printer side has not read
// yet, such as the end of the job that has just closed the port.
void PosixSerialLink::purge() {
    if (port_ && port_->former)
        ::tcflush(port_->fd, TCIFLUSH);
}

void PosixSerialLink::sendString(std::string_view bytes) {
    if (!port_)
        return;
    const auto deadline = Clock::now() + sendCap_;
    while (!bytes.empty()) {
        const ssize_t n = ::write(port_->fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(port_->fd, POLLOUT, deadline))
            continue;
        close();
        return;
    }
}

std::optional<std::uint8_t> PosixSerialLink::recvByte(int timeoutMs) {
    if (!port_)
        return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t n = ::read(port_->fd, &byte, 1);
        if (n == 1)
            return byte;
        if (n == 0) // end of file: a hung-up terminal or a device with nothing to give
            return std::nullopt;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return std::nullopt;
        if (!waitFor(port_->fd, POLLIN, deadline))
            return std::nullopt;
    }
}

std::unique_ptr<SerialLink> PosixSerialLinks::create() {
    return std::make_unique<PosixSerialLink>();
}

} // namespace vq371
