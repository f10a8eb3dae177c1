// COM ports as POSIX device files: a tty is switched to raw transfer while it is open.
#include "channels/PosixComPorts.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "channels/IoError.h"
#include "channels/PortName.h"

namespace vq371 {
namespace {

using Clock = std::chrono::steady_clock;

std::string systemReason(int error) {
    return std::strerror(error);
}

// The line discipline must pass every byte as it is: no CR added to LF, no echo, no signals.
termios rawTransfer(termios t) {
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP);
    return t;
}

class PosixComDevice : public ComDevice {
public:
    PosixComDevice(std::string path, std::chrono::milliseconds timeout)
        : path_(std::move(path)), timeout_(timeout) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            throw IoError(path_, systemReason(errno));
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            fail(systemReason(errno));
        if (!S_ISCHR(st.st_mode))
            fail("not a character device");
        if (::isatty(fd_)) {
            termios former{};
            if (::tcgetattr(fd_, &former) != 0)
                fail(systemReason(errno));
            const termios raw = rawTransfer(former);
            if (::tcsetattr(fd_, TCSANOW, &raw) != 0)
                fail(systemReason(errno));
            former_ = former;
        }
        // The descriptor stays non-blocking: every wait goes through poll() against a deadline.
    }

    PosixComDevice(const PosixComDevice&) = delete;
    PosixComDevice& operator=(const PosixComDevice&) = delete;

    ~PosixComDevice() override {
        if (fd_ >= 0)
            release();
    }

    void write(std::string_view bytes) override {
        if (fd_ < 0)
            throw IoError(path_, systemReason(EBADF));
        const auto deadline = Clock::now() + timeout_;
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw IoError(path_, systemReason(errno));
            waitWritable(deadline);
        }
    }

    void close() override {
        if (fd_ < 0)
            return;
        std::optional<IoError> failure;
        if (former_) {
            try {
                drain();
            } catch (const IoError& e) {
                failure = e;
            }
        }
        const int error = release();
        if (!failure && error != 0)
            failure = IoError(path_, systemReason(error));
        if (failure)
            throw *failure;
    }

private:
    [[noreturn]] void fail(const std::string& reason) {
        ::close(fd_);
        fd_ = -1;
        throw IoError(path_, reason);
    }

    void waitWritable(Clock::time_point deadline) {
        for (;;) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                stalled_ = true;
                throw IoError(path_, "write timed out");
            }
            pollfd p{fd_, POLLOUT, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left));
            if (r > 0)
                return; // POLLERR and POLLHUP too: the next write() reports the reason
            if (r < 0 && errno != EINTR)
                throw IoError(path_, systemReason(errno));
        }
    }

    // tcdrain() alone would wait forever behind a printer that holds CTS low, so wait for the
    // driver's queue to empty against the deadline first; what is left then is the UART's FIFO.
    void drain() {
        const auto deadline = Clock::now() + timeout_;
        for (;;) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0)
                throw IoError(path_, systemReason(errno));
            if (queued == 0)
                break;
            if (Clock::now() >= deadline) {
                stalled_ = true;
                throw IoError(path_, "write timed out");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (::tcdrain(fd_) != 0)
            throw IoError(path_, systemReason(errno));
    }

    // Restores the line settings and closes; returns the errno of the first failure, or 0.
    int release() {
        int error = 0;
        if (former_) {
            // Bytes stuck behind a stalled line would hold the close up in the kernel for its
            // own closing wait; the job has failed already, so drop them.
            if (stalled_)
                ::tcflush(fd_, TCOFLUSH);
            if (::tcsetattr(fd_, TCSANOW, &*former_) != 0)
                error = errno;
        }
        if (::close(fd_) != 0 && error == 0)
            error = errno;
        fd_ = -1;
        return error;
    }

    std::string path_;
    std::chrono::milliseconds timeout_;
    int fd_ = -1;
    std::optional<termios> former_;
    bool stalled_ = false;
};

} // namespace

PosixComPorts::PosixComPorts(std::chrono::milliseconds writeTimeout)
    : writeTimeout_(writeTimeout) {}

std::unique_ptr<ComDevice> PosixComPorts::open(const Text16& name) {
    return std::make_unique<PosixComDevice>(devicePathForPort(name), writeTimeout_);
}

} // namespace vq371
