// A printer side that holds the line with XOFF, as a printer with a full buffer does, and one
// that paces the line at a baud rate with XOFF and XON.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "support/Pty.h"

namespace vq371::test {

inline constexpr char kXoff = 0x13;
inline constexpr char kXon = 0x11;

// Sends XOFF and returns once the slave's line discipline has taken it: a write on the slave
// then waits for XON. (The slave keeps IXON, and so does the console.) Returns the bytes that
// had reached the printer side and were not read yet; no writer may run meanwhile.
inline std::string holdLine(PtyPair& pty) {
    pty.write(std::string(1, kXoff));
    // The discipline takes input on a kernel worker; probe with a byte of our own until it
    // no longer goes out. A probe that did go out is read back, so the stream stays clean.
    const int probe =
        ::open(pty.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        throw std::runtime_error("cannot open " + pty.slavePath());
    std::string before;
    for (;;) {
        const ssize_t n = ::write(probe, "~", 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1)
            break;
        for (std::string b; (b = pty.readExactly(1)) != "~"; before += b)
            if (b.empty())
                throw std::runtime_error("the probe byte did not come back");
        ::poll(nullptr, 0, 1);
    }
    ::close(probe);
    return before;
}

inline void releaseLine(PtyPair& pty) {
    pty.write(std::string(1, kXon));
}

// A printer that prints at `baud` (10 bits a byte) from a buffer of its own. It starts with the
// line held and `pending` bytes of an earlier job still to print; it releases the line with
// XON once its buffer is below a quarter full, and holds it again with XOFF as soon as it is
// above half full. A pty passes a burst of writes before the XOFF takes hold, and the printer
// counts every byte of it, so the line stays held until the burst is printed.
class PacedPrinter {
public:
    PacedPrinter(PtyPair& pty, unsigned baud, std::size_t buffer = 64, std::size_t pending = 0)
        : pty_(pty), bytesPerSecond_(baud / 10.0), high_(buffer / 2), low_(buffer / 4),
          buffered_(double(pending)) {
        holdLine(pty_);
        thread_ = std::thread([this] { run(); });
    }
    ~PacedPrinter() { stop(); }
    PacedPrinter(const PacedPrinter&) = delete;
    PacedPrinter& operator=(const PacedPrinter&) = delete;

    // Times the printer released the line.
    int releases() const { return releases_; }

    // Stops pacing (the line is left released) and returns everything received, including what
    // was still on its way.
    std::string stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            received_ += pty_.readWritten();
        }
        return received_;
    }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        double buffered = buffered_;
        bool held = true;
        auto last = Clock::now();
        while (!stop_) {
            pollfd p{pty_.masterFd(), POLLIN, 0};
            ::poll(&p, 1, 2);
            char chunk[4096];
            ssize_t n = 0;
            while ((n = ::read(pty_.masterFd(), chunk, sizeof chunk)) > 0) {
                received_.append(chunk, std::size_t(n));
                buffered += double(n);
            }
            const auto now = Clock::now();
            buffered =
                std::max(0.0, buffered - bytesPerSecond_ *
                                             std::chrono::duration<double>(now - last).count());
            last = now;
            if (!held && buffered >= double(high_)) {
                pty_.write(std::string(1, kXoff));
                held = true;
            } else if (held && buffered <= double(low_)) {
                releaseLine(pty_);
                held = false;
                ++releases_;
            }
        }
        if (held)
            releaseLine(pty_);
    }

    PtyPair& pty_;
    double bytesPerSecond_;
    std::size_t high_;
    std::size_t low_;
    double buffered_;
    std::atomic<int> releases_{0};
    std::string received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vq371::test
