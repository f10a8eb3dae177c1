// Status bytes of the simulated printer and the lock around its changeable settings.
#include "emulator/PrinterState.h"

#include <chrono>

namespace vq371::emu {

namespace {
// Bits 1 and 4 are fixed high in every status byte.
constexpr std::uint8_t kFixed = 0x12;
} // namespace

std::optional<std::uint8_t> statusByte(const PrinterState& state, std::uint8_t n) {
    switch (n) {
    case 1: // printer status: bit 2 follows the drawer connector signal
        return state.drawerOpen ? kFixed : std::uint8_t(kFixed | 0x04);
    case 2: // off-line status
        if (state.lidOpen)
            return std::uint8_t(0x36); // lid bit 2 and the paper-end-stop bit 5
        return state.feedPressed ? std::uint8_t(kFixed | 0x08) : kFixed;
    case 4: // roll paper sensor: bits 2-3 near end, bits 5-6 out
        switch (state.paper) {
        case Paper::Ok:
            return kFixed;
        case Paper::NearEnd:
            return std::uint8_t(kFixed | 0x0C);
        case Paper::Out:
            return std::uint8_t(kFixed | 0x60);
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool HangupCounter::take(std::string_view& bytes, long hangupAfter) {
    if (hangupAfter < 0) {
        taken_ += bytes.size();
        return false;
    }
    const auto limit = static_cast<std::size_t>(hangupAfter);
    const std::size_t room = limit > taken_ ? limit - taken_ : 0;
    const bool hangup = bytes.size() >= room;
    bytes = bytes.substr(0, room);
    taken_ += bytes.size();
    return hangup;
}

PrinterState Controls::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

Faults Controls::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void Controls::setState(const PrinterState& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

void Controls::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

bool Controls::delay(int ms) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Controls::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

} // namespace vq371::emu
