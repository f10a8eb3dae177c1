// The TCP printer double: a session, its record and its listener, torn down in that order.
#include "emulator/doubles/TcpPrinter.h"

#include "emulator/doubles/Recorder.h"
#include "emulator/ports/TcpPort.h"

namespace vq371::emu {

// Members are built top to bottom and destroyed bottom to top, so the recorder exists before the
// session takes it. The session and controls likewise exist before the listener takes them, and on
// destruction the listener goes first.
struct TcpPrinter::Impl {
    Impl(PrinterState state, Faults faults, const std::string& host, std::uint16_t port,
         std::chrono::milliseconds idleTimeout)
        : controls(state, faults), session(controls, recorder, {&recorder.transcriber()}),
          listener(session, controls, host, port, idleTimeout) {}
    // The body runs before any member is destroyed, so stop() reaches the controls while the
    // listener, session and recorder all still exist.
    ~Impl() { controls.stop(); }

    Controls controls;
    Recorder recorder;
    Session session;
    TcpPort listener; // last: its thread stops before the rest goes
};

TcpPrinter::TcpPrinter(PrinterState state, Faults faults, const std::string& host,
                       std::uint16_t port, std::chrono::milliseconds idleTimeout)
    : impl_(std::make_unique<Impl>(state, faults, host, port, idleTimeout)) {}

// Defined here, where Impl is a complete type, because the unique_ptr needs the full type to
// delete it.
TcpPrinter::~TcpPrinter() = default;

std::uint16_t TcpPrinter::port() const {
    return impl_->listener.port();
}
void TcpPrinter::setState(const PrinterState& state) {
    impl_->controls.setState(state);
}
std::vector<std::string> TcpPrinter::jobs() const {
    return impl_->recorder.jobs();
}

std::vector<std::string> TcpPrinter::notes() const {
    return impl_->recorder.notes();
}

bool TcpPrinter::waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForJobs(count, timeout);
}

std::vector<std::string> TcpPrinter::transcript() const {
    return impl_->recorder.transcript();
}

std::vector<std::size_t> TcpPrinter::unknownOffsets() const {
    return impl_->recorder.unknownOffsets();
}

} // namespace vq371::emu
