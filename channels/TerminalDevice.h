// One open character device: the safety checks at open, raw transfer and the given serial
// settings while a terminal is open, bounded waits, and the former settings back at close.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <termios.h>

#include "channels/PortName.h"

namespace vq371 {

class Interrupt;

class TerminalDevice {
public:
    using Clock = std::chrono::steady_clock;
    enum class Access { Write, ReadWrite };

    // Never creates or empties a file: anything but a character device is closed again. A
    // terminal switches to raw transfer and takes the address's settings; a device that is not a
    // terminal takes no settings. Throws IoError naming the device and what to do about it.
    TerminalDevice(const PortAddress& address, Access access, const Interrupt* interrupt);
    // Drops what a stalled line still holds, restores the former settings and closes; never throws.
    ~TerminalDevice();
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    const std::string& path() const { return path_; }
    bool isTerminal() const { return former_.has_value(); }
    // The open, non-blocking descriptor, for a caller that polls it beside others; the device
    // keeps it.
    int fd() const { return fd_; }

    // Each throws IoError when the deadline passes, the interrupt is raised or the device is gone;
    // a failed or interrupted write leaves the line stalled, so the close drops the rest.
    void write(std::string_view bytes, Clock::time_point deadline);
    // Waits until every written byte has left.
    void drain(Clock::time_point deadline);
    // nullopt when no byte came by the deadline, or a device that is not a terminal has nothing.
    std::optional<std::uint8_t> readByte(Clock::time_point deadline);
    void discardInput();
    void raiseModemLines();
    // Restores the former settings and closes, reporting the first failure.
    void close();

private:
    [[noreturn]] void fail(int error);
    [[noreturn]] void fail(const std::string& reason);
    void applySettings(termios& t, const LineSettings& settings);
    // False when the deadline passed; throws when interrupted.
    bool waitFor(short events, Clock::time_point deadline);
    void waitForDsr(Clock::time_point deadline);
    int release();

    std::string path_;
    const Interrupt* interrupt_;
    int fd_ = -1;
    std::optional<termios> former_; // terminals only
    bool dsrFlow_ = false;
    bool stalled_ = false;
};

// The system's reason for an error, with the unplugged-device errors said plainly.
std::string describeError(int error);

} // namespace vq371
