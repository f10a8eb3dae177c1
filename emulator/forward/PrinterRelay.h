// The real printer behind a forwarding emulator: over raw TCP or a serial or other character
// device, its bytes taken as it takes them, its answers back to the software.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "channels/PortName.h"
#include "emulator/device/Relay.h"
#include "emulator/forward/ForwardLog.h"
#include "emulator/ports/Fd.h"

namespace vq371 {
class TerminalDevice;
}

namespace vq371::emu {

// "tcp:HOST:PORT", or a device with the console's serial settings
// ("/dev/ttyUSB0?baud=115200+flow=hard", "/dev/usb/lp0").
struct ForwardTarget {
    std::string text; // as given
    bool tcp = false;
    std::string host;
    std::string port;
    PortAddress device;
};

// Throws Error naming the target and what is wrong with it.
ForwardTarget parseForwardTarget(const std::string& text);

class PrinterRelay : public Relay {
public:
    using Report = std::function<void(const std::string& line)>;
    // Bytes kept for a printer that has not taken them yet, at most.
    static constexpr std::size_t kMaxWaiting = std::size_t{64} * 1024;
    static constexpr std::chrono::seconds kConnectTimeout{5};

    // Reaches nothing yet; log keeps the traffic; report takes what goes wrong.
    PrinterRelay(ForwardTarget target, ForwardLog& log, Report report);
    ~PrinterRelay() override;
    PrinterRelay(const PrinterRelay&) = delete;
    PrinterRelay& operator=(const PrinterRelay&) = delete;

    // Reaches the printer once, before serving: a TCP printer is connected to and let go, a
    // device is opened and kept. Throws Error naming the target and the reason; with pause,
    // tries again each time pause() returns true after reporting the reason.
    void reach(const std::function<bool()>& pause = nullptr);

    bool open() override;
    void close() override;
    int fd() const override;
    short events() const override;
    bool waiting() const override { return head_ < waiting_.size(); }
    std::size_t room() const override;
    void send(std::string_view bytes) override;
    void ready(short revents, const std::function<void(std::string_view)>& back) override;
    const std::string& gone() const override { return gone_; }

private:
    // Connects or opens; the reason on failure, empty on success.
    std::string connect();
    void flush();
    void lose(const std::string& reason);

    ForwardTarget target_;
    ForwardLog& log_;
    Report report_;
    UniqueFd socket_;
    std::unique_ptr<TerminalDevice> device_;
    bool readsNothing_ = false; // a device that is no terminal and has nothing to say
    std::string waiting_;       // from head_ on: bytes the printer has not taken yet
    std::size_t head_ = 0;
    std::string gone_;
};

} // namespace vq371::emu
