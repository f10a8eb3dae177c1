// Status bytes of the simulated printer and the lock around its changeable settings.
#include "emulator/device/PrinterState.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace vq371::emu {

namespace {
// Bits 1 and 4 are fixed high in every status byte.
constexpr std::uint8_t kFixed = 0x12;
} // namespace

// Each answer builds on kFixed, so with nothing else set n 1 gives 0x12 | 0x04 = 0x16 for a closed
// drawer and 0x12 for an open one; any n outside 1-4 gives nullopt.
std::optional<std::uint8_t> statusByte(const PrinterState& state, std::uint8_t n) {
    switch (n) {
    case 1: // printer status: bit 2 follows the drawer connector signal
        return state.drawerOpen ? kFixed : std::uint8_t(kFixed | 0x04);
    case 3: // error status: the simulated printer has no mechanism to fail
        return kFixed;
    case 2: // off-line status
        // The lid is checked first, so an open lid hides a pressed feed button in this byte.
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
        // Only a Paper value outside its three enumerators gets here, and it falls through to
        // nullopt.
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> transmittedStatus(const PrinterState& state, std::uint8_t n) {
    // The binary n and its ASCII digit select the same answer, so 1 and 49 give the same byte.
    switch (n) {
    case 1:
    case '1': // paper: bits 0-1 near end, 2-3 out
        return state.paper == Paper::Ok        ? std::uint8_t(0x00)
               : state.paper == Paper::NearEnd ? std::uint8_t(0x03)
                                               : std::uint8_t(0x0C);
    case 2:
    case '2': // drawer: bit 0 follows connector pin 3, high while the drawer is closed
        return state.drawerOpen ? std::uint8_t(0x00) : std::uint8_t(0x01);
    default:
        return std::nullopt;
    }
}

std::string printerInfo(std::uint8_t n) {
    // Wraps a text answer in a leading underscore and a trailing NUL, so "1.07" goes out as the
    // six bytes "_1.07\0".
    const auto text = [](std::string_view value) {
        std::string out = "_";
        out.append(value);
        out.push_back('\0');
        return out;
    };
    switch (n) {
    case 1:
    case '1': // model ID
        return std::string(1, '\x20');
    case 2:
    case '2': // type ID: bit 1, an autocutter is fitted
        return std::string(1, '\x02');
    case 3:
    case '3': // version ID
        return std::string(1, '\x21');
    case 65:
        return text("1.07");
    case 66:
        return text("VQ Systems");
    case 67:
        return text("VQ-371");
    case 68:
        return text("VQ3710000001");
    case 69:
        return text("PC437 PC850 PC852 PC858 PC860 PC863 PC865 PC866 WPC1252");
    default:
        return {};
    }
}

std::string automaticStatus(const PrinterState& state) {
    // A pressed feed button counts as off-line even while the lid is shut and paper is in.
    const bool offline = state.lidOpen || state.paper == Paper::Out || state.feedPressed;
    // Example: a closed drawer and an open lid give 0x10 | 0x04 | 0x08 | 0x20 = 0x3C; bytes 1 and
    // 3 are always zero here.
    std::uint8_t first = 0x10;
    if (!state.drawerOpen)
        first |= 0x04;
    if (offline)
        first |= 0x08;
    if (state.lidOpen)
        first |= 0x20;
    if (state.feedPressed)
        first |= 0x40;
    std::uint8_t paper = 0x00;
    if (state.paper == Paper::NearEnd)
        paper = 0x03;
    else if (state.paper == Paper::Out)
        paper = 0x0F; // out implies near end
    return std::string{static_cast<char>(first), '\0', static_cast<char>(paper), '\0'};
}

bool automaticStatusChanged(std::string_view before, std::string_view after, std::uint8_t enabled) {
    // An empty before, as when no automatic status has been kept yet, is not four bytes long, so
    // any difference between the whole strings counts as a change.
    if (before.size() != 4 || after.size() != 4)
        return before != after;
    const auto differs = [&](std::size_t at, std::uint8_t bits) {
        return ((static_cast<std::uint8_t>(before[at]) ^ static_cast<std::uint8_t>(after[at])) &
                bits) != 0;
    };
    // Each enabled bit looks only at its own mask: with enabled 0x01, a press of the feed button
    // alone changes byte 0 by 0x48, and 0x48 & 0x04 is 0, so no change is reported.
    return ((enabled & 0x01) && differs(0, 0x04)) || ((enabled & 0x02) && differs(0, 0x68)) ||
           ((enabled & 0x04) && differs(1, 0xFF)) || ((enabled & 0x08) && differs(2, 0xFF));
}

bool HangupCounter::take(std::string_view& bytes, long hangupAfter) {
    // A negative limit counts the bytes but never hangs up.
    if (hangupAfter < 0) {
        taken_ += bytes.size();
        return false;
    }
    const auto limit = static_cast<std::size_t>(hangupAfter);
    // Example: a limit of 10 with 7 taken leaves room 3. Five bytes are cut to three and true is
    // returned, as it is for exactly three. Later calls get room 0, an empty view and true.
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
    changeState(state);
}

void Controls::changeState(const PrinterState& state) {
    // Only these four fields decide whether watchers are woken; state_ is replaced either way.
    const bool changed = state.drawerOpen != state_.drawerOpen || state.lidOpen != state_.lidOpen ||
                         state.paper != state_.paper || state.feedPressed != state_.feedPressed;
    state_ = state;
    if (!changed)
        return;
    const std::uint64_t one = 1;
    // Each eventfd gets an 8-byte count of one, and the write's result is dropped.
    for (int fd : watchers_)
        (void)!::write(fd, &one, sizeof one); // a full counter has a wake-up pending anyway
}

void Controls::watch(int eventFd) {
    std::lock_guard lock(mutex_);
    watchers_.push_back(eventFd);
}

void Controls::unwatch(int eventFd) {
    std::lock_guard lock(mutex_);
    std::erase(watchers_, eventFd);
}

void Controls::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    // A distance set anew counts from now.
    if (faults.paperOutAfterMm != faults_.paperOutAfterMm)
        fedForPaperOut_ = 0;
    if (faults.lidOpenAfterMm != faults_.lidOpenAfterMm)
        fedForLidOpen_ = 0;
    faults_ = faults;
}

bool Controls::paperFed(long dots) {
    std::lock_guard lock(mutex_);
    PrinterState state = state_;
    // The lambda changes the fault in faults_ through its reference. With afterMm 5 it fires once
    // fed reaches 5 * 8 = 40 dots, then resets both values so it fires only once. An afterMm of 0
    // fires on the first call.
    const auto reached = [dots](int& afterMm, long& fed) {
        if (afterMm < 0)
            return false;
        fed += dots;
        if (fed < afterMm * kDotsPerMm)
            return false;
        afterMm = -1;
        fed = 0;
        return true;
    };
    if (reached(faults_.paperOutAfterMm, fedForPaperOut_))
        state.paper = Paper::Out;
    if (reached(faults_.lidOpenAfterMm, fedForLidOpen_))
        state.lidOpen = true;
    // The return reads state_ after changeState has applied any fault that was reached.
    changeState(state);
    return printing(state_);
}

bool Controls::delay(int ms) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before any wait, so after stop() this returns false at once; a
    // timeout returns true.
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Controls::stop() {
    {
        std::lock_guard lock(mutex_);
        // Setting the flag under the lock keeps a waiter in delay() from checking it and then
        // missing the notify.
        stopping_ = true;
    }
    wake_.notify_all();
}

} // namespace vq371::emu
