// One open character device: safety checks, raw transfer, bounded waits, restore on close.
#include "channels/TerminalDevice.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "channels/DeviceHelp.h"
#include "channels/Interrupt.h"
#include "channels/IoError.h"

namespace vq371 {
namespace {

using Clock = TerminalDevice::Clock;

constexpr std::chrono::milliseconds kQueueStep{5};
constexpr char kStopped[] = "stopped: the program is closing";

int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The line discipline must pass every byte as it is: no CR added to LF, no echo, no signals.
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

std::optional<speed_t> speedFor(unsigned baud) {
    static constexpr std::array<std::pair<unsigned, speed_t>, 30> kSpeeds{{
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    }};
    for (const auto& [rate, speed] : kSpeeds)
        if (rate == baud)
            return speed;
    return std::nullopt;
}

// The parts of the settings that tcsetattr() may take only in part.
bool sameLine(const termios& wanted, const termios& got) {
    constexpr tcflag_t kLine = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    constexpr tcflag_t kSoft = IXON | IXOFF | IXANY;
    return (wanted.c_cflag & kLine) == (got.c_cflag & kLine) &&
           (wanted.c_iflag & kSoft) == (got.c_iflag & kSoft) &&
           cfgetospeed(&wanted) == cfgetospeed(&got);
}

int setAttributes(int fd, const termios& t) {
    int result = 0;
    while ((result = ::tcsetattr(fd, TCSANOW, &t)) != 0 && errno == EINTR) {
    }
    return result;
}

} // namespace

std::string describeError(int error) {
    switch (error) {
    case EIO:
    case ENODEV:
    case ENXIO:
        return std::string("the device is gone (unplugged or hung up): ") + std::strerror(error);
    default:
        return std::strerror(error);
    }
}

TerminalDevice::TerminalDevice(const PortAddress& address, Access access,
                               const Interrupt* interrupt)
    : path_(address.path), interrupt_(interrupt) {
    const int mode = access == Access::Write ? O_WRONLY : O_RDWR;
    // O_NONBLOCK: opening waits for no carrier, and every later wait is a poll() against a
    // deadline. Never O_CREAT or O_TRUNC.
    do {
        fd_ = ::open(path_.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        const int error = errno;
        throw IoError(path_, openFailureReason(path_, error));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        fail(errno);
    if (!S_ISCHR(st.st_mode))
        fail("not a character device");
    if (!::isatty(fd_)) {
        if (address.settings.any())
            fail("serial settings were given, but the device is not a serial port");
        return;
    }
    termios former{};
    if (::tcgetattr(fd_, &former) != 0)
        fail(errno);
    termios wanted = rawTransfer(former);
    applySettings(wanted, address.settings);
    if (setAttributes(fd_, wanted) != 0)
        fail(errno);
    former_ = former; // from here on the close puts the former settings back
    termios got{};
    if (::tcgetattr(fd_, &got) != 0)
        fail(errno);
    if (!sameLine(wanted, got))
        fail("the device refused the serial settings");
}

TerminalDevice::~TerminalDevice() {
    if (fd_ >= 0)
        release();
}

void TerminalDevice::applySettings(termios& t, const LineSettings& settings) {
    if (settings.baud) {
        const std::optional<speed_t> speed = speedFor(*settings.baud);
        if (!speed)
            fail("unsupported baud rate " + std::to_string(*settings.baud));
        cfsetispeed(&t, *speed);
        cfsetospeed(&t, *speed);
    }
    if (settings.dataBits) {
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[*settings.dataBits - 5];
    }
    if (settings.parity) {
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
        if (*settings.parity != Parity::None)
            t.c_cflag |= PARENB;
        if (*settings.parity == Parity::Odd)
            t.c_cflag |= PARODD;
    }
    if (settings.stopBits) {
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        if (*settings.stopBits == 2)
            t.c_cflag |= CSTOPB;
    }
    if (settings.flow) {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (*settings.flow == Flow::Soft)
            t.c_iflag |= IXON | IXOFF;
        if (*settings.flow == Flow::Hard)
            t.c_cflag |= CRTSCTS;
        dsrFlow_ = *settings.flow == Flow::DtrDsr;
    }
}

void TerminalDevice::fail(int error) {
    fail(describeError(error));
}

void TerminalDevice::fail(const std::string& reason) {
    release();
    throw IoError(path_, reason);
}

bool TerminalDevice::waitFor(short events, Clock::time_point deadline) {
    for (;;) {
        // No events: only a pause, which a hung-up device must not cut short.
        pollfd p[2] = {{events != 0 ? fd_ : -1, events, 0},
                       {interrupt_ ? interrupt_->fd() : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, msUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw IoError(path_, describeError(errno));
        if (p[1].revents != 0) {
            stalled_ = true;
            throw IoError(path_, kStopped);
        }
        if (p[0].revents & POLLNVAL)
            throw IoError(path_, describeError(EBADF));
        // An error or a hang-up shows in the next read or write.
        return ready > 0;
    }
}

// The DTR/DSR handshake has no line discipline support: the printer lowers DSR while it is busy.
void TerminalDevice::waitForDsr(Clock::time_point deadline) {
    for (;;) {
        int lines = 0;
        if (::ioctl(fd_, TIOCMGET, &lines) != 0)
            throw IoError(path_,
                          "flow=dtrdsr needs a port with modem lines: " + describeError(errno));
        if (lines & TIOCM_DSR)
            return;
        if (Clock::now() >= deadline) {
            stalled_ = true;
            throw IoError(path_, "write timed out");
        }
        waitFor(0, std::min(deadline, Clock::now() + kQueueStep));
    }
}

void TerminalDevice::write(std::string_view bytes, Clock::time_point deadline) {
    if (fd_ < 0)
        throw IoError(path_, describeError(EBADF));
    // A job that never has to wait still stops at its next write.
    if (interrupt_ && interrupt_->raised()) {
        stalled_ = true;
        throw IoError(path_, kStopped);
    }
    while (!bytes.empty()) {
        if (dsrFlow_)
            waitForDsr(deadline);
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            stalled_ = true;
            throw IoError(path_, describeError(errno));
        }
        if (!waitFor(POLLOUT, deadline)) {
            stalled_ = true;
            throw IoError(path_, "write timed out");
        }
    }
}

// tcdrain() alone would wait without bound behind a printer that holds the line, so wait for
// the driver's queue to empty against the deadline first; what is left then is the UART's FIFO.
void TerminalDevice::drain(Clock::time_point deadline) {
    if (fd_ < 0)
        return;
    if (!former_) {
        // A printer class device reports itself writable once its last transfer is done; a
        // close before that would cancel the transfer.
        if (!waitFor(POLLOUT, deadline)) {
            stalled_ = true;
            throw IoError(path_, "write timed out");
        }
        return;
    }
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            stalled_ = true;
            throw IoError(path_, describeError(errno));
        }
        if (queued == 0)
            break;
        if (Clock::now() >= deadline) {
            stalled_ = true;
            throw IoError(path_, "write timed out");
        }
        waitFor(0, std::min(deadline, Clock::now() + kQueueStep));
    }
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            stalled_ = true;
            throw IoError(path_, describeError(errno));
        }
    }
}

std::optional<std::uint8_t> TerminalDevice::readByte(Clock::time_point deadline) {
    if (fd_ < 0)
        throw IoError(path_, describeError(EBADF));
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1)
            return byte;
        if (n == 0) {
            // With VMIN 1 a terminal reads nothing only once it is hung up; other devices (a
            // printer class device without status, /dev/null) may simply have nothing.
            if (former_)
                throw IoError(path_, describeError(EIO));
            return std::nullopt;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            throw IoError(path_, describeError(errno));
        if (!waitFor(POLLIN, deadline))
            return std::nullopt;
    }
}

// Received bytes only: flushing output on a pty throws away what the printer side has not read
// yet, such as the end of the job that has just closed the port.
void TerminalDevice::discardInput() {
    if (fd_ >= 0 && former_)
        ::tcflush(fd_, TCIFLUSH);
}

void TerminalDevice::raiseModemLines() {
    // A pty has no modem lines; the request fails there and that is fine.
    int lines = TIOCM_RTS | TIOCM_DTR;
    if (fd_ >= 0 && former_)
        ::ioctl(fd_, TIOCMBIS, &lines);
}

void TerminalDevice::close() {
    if (fd_ < 0)
        return;
    if (const int error = release(); error != 0)
        throw IoError(path_, describeError(error));
}

// Returns the errno of the first failure, or 0.
int TerminalDevice::release() {
    int error = 0;
    if (former_) {
        // Bytes stuck behind a stalled line would hold the close up in the kernel's own closing
        // wait; the job has failed already, so drop them.
        if (stalled_)
            ::tcflush(fd_, TCOFLUSH);
        if (setAttributes(fd_, *former_) != 0)
            error = errno;
    }
    // Never retried: on Linux the descriptor is gone even when close() reports EINTR.
    if (::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    return error;
}

} // namespace vq371
