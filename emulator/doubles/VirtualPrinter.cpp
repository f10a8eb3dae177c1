// The pty printer double: a session, its record and its terminal, torn down in that order.
#include "emulator/doubles/VirtualPrinter.h"

#include "emulator/doubles/Recorder.h"
#include "emulator/ports/PtyPort.h"

namespace vq371::emu {

struct VirtualPrinter::Impl {
    Impl(PrinterState state, Faults faults)
        : controls(state, faults), session(controls, recorder, {&recorder.transcriber()}),
          port(session, controls) {}
    // An answer delay in progress must not hold the port's thread up.
    ~Impl() { controls.stop(); }

    Controls controls;
    Recorder recorder;
    Session session;
    PtyPort port; // last: its thread stops before the rest goes
};

VirtualPrinter::VirtualPrinter(PrinterState state, Faults faults)
    : impl_(std::make_unique<Impl>(state, faults)) {}

VirtualPrinter::~VirtualPrinter() = default;

std::string VirtualPrinter::portPath() const {
    return impl_->port.devicePath();
}
void VirtualPrinter::setState(const PrinterState& state) {
    impl_->controls.setState(state);
}
void VirtualPrinter::setFaults(const Faults& faults) {
    impl_->controls.setFaults(faults);
}
std::string VirtualPrinter::received() const {
    return impl_->recorder.received();
}

bool VirtualPrinter::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForReceived(count, timeout);
}

std::string VirtualPrinter::receivedWhenQuiet(std::chrono::milliseconds quiet,
                                              std::chrono::milliseconds timeout) const {
    return impl_->recorder.receivedWhenQuiet(quiet, timeout);
}

std::vector<std::string> VirtualPrinter::transcript() const {
    return impl_->recorder.transcript();
}

std::vector<std::size_t> VirtualPrinter::unknownOffsets() const {
    return impl_->recorder.unknownOffsets();
}

std::vector<std::string> VirtualPrinter::jobs() const {
    return impl_->recorder.jobs();
}

bool VirtualPrinter::waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForJobs(count, timeout);
}

} // namespace vq371::emu
