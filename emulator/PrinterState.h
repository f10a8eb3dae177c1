// The simulated printer's sensors and the faults it can inject, shared by every port it serves.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace vq371::emu {

enum class Paper { Ok, NearEnd, Out };

struct PrinterState {
    bool drawerOpen = false; // drawer signal low: DLE EOT 1 answers 12 instead of 16
    bool lidOpen = false;    // DLE EOT 2 answers exactly 36
    Paper paper = Paper::Ok;
    bool feedPressed = false; // DLE EOT 2 answers with bit 3 set (1A)
};

struct Faults {
    bool noAnswer = false;
    int answerDelayMs = 0;
    int extraBytes = 0;    // answers followed by this many more bytes
    long hangupAfter = -1; // close the terminal after this many received bytes (-1: never)
};

// Read in place of a real answer, 7A turns the drawer, feed and paper labels of the default
// state around, so a reader that does not discard what follows an answer shows it.
inline constexpr std::uint8_t kExtraByte = 0x7A;

// The byte DLE EOT n answers in this state; nullopt for a query the printer does not know.
std::optional<std::uint8_t> statusByte(const PrinterState& state, std::uint8_t n);

// Counts the bytes a port has taken, against the hang-up fault.
class HangupCounter {
public:
    // Cuts bytes to what may still be taken; true when the port must hang up after them.
    bool take(std::string_view& bytes, long hangupAfter);

private:
    std::size_t taken_ = 0;
};

// State and faults as changed while the ports are served; every access is locked.
class Controls {
public:
    Controls(PrinterState state, Faults faults) : state_(state), faults_(faults) {}

    PrinterState state() const;
    Faults faults() const;
    void setState(const PrinterState& state);
    void setFaults(const Faults& faults);

    // Sleeps for an answer delay; returns false at once when stop() has been called.
    bool delay(int ms);
    void stop();

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    PrinterState state_;
    Faults faults_;
    bool stopping_ = false;
};

} // namespace vq371::emu
