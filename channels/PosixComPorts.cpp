// COM ports as POSIX device files: one job's writes and closing drain share one deadline.
#include "channels/PosixComPorts.h"

#include "channels/PortName.h"
#include "channels/TerminalDevice.h"

namespace vq371 {
namespace {

class PosixComDevice : public ComDevice {
public:
    PosixComDevice(const PortAddress& address, std::chrono::milliseconds cap,
                   const Interrupt* interrupt)
        : device_(address, TerminalDevice::Access::Write, interrupt),
          deadline_(TerminalDevice::Clock::now() + cap) {}

    void write(std::string_view bytes) override { device_.write(bytes, deadline_); }

    // A failed drain leaves the release to the destructor, which drops what is stuck.
    void close() override {
        device_.drain(deadline_);
        device_.close();
    }

private:
    TerminalDevice device_;
    TerminalDevice::Clock::time_point deadline_;
};

} // namespace

PosixComPorts::PosixComPorts(std::chrono::milliseconds writeTimeout, const Interrupt* interrupt)
    : writeTimeout_(writeTimeout), interrupt_(interrupt) {}

PosixComPorts::PosixComPorts(const Interrupt& interrupt)
    : PosixComPorts(std::chrono::seconds(30), &interrupt) {}

std::unique_ptr<ComDevice> PosixComPorts::open(const Text16& name) {
    return std::make_unique<PosixComDevice>(parsePortName(name), writeTimeout_, interrupt_);
}

} // namespace vq371
