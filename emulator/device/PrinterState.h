// The simulated printer's sensors and the faults it can inject, shared by every port it serves.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq371::emu {

enum class Paper { Ok, NearEnd, Out };

struct PrinterState {
    bool drawerOpen = false; // drawer signal low: DLE EOT 1 answers 12 instead of 16
    bool lidOpen = false;    // DLE EOT 2 answers exactly 36
    Paper paper = Paper::Ok;
    bool feedPressed = false; // DLE EOT 2 answers with bit 3 set (1A)
};

// A printer with its lid open or out of paper prints nothing: it keeps what arrives.
inline bool printing(const PrinterState& state) {
    return !state.lidOpen && state.paper != Paper::Out;
}

// The paper advances 8 dots a millimetre at 203 dpi.
inline constexpr long kDotsPerMm = 8;

struct Faults {
    bool noAnswer = false;
    int answerDelayMs = 0;
    int extraBytes = 0;    // answers followed by this many more bytes
    long hangupAfter = -1; // close the terminal after this many received bytes (-1: never)
    // The paper runs out, or the lid opens, once this many millimetres of paper have been fed
    // from the moment it was set (-1: never); it then returns to -1.
    int paperOutAfterMm = -1;
    int lidOpenAfterMm = -1;
};

// Read in place of a real answer, 7A turns the drawer, feed and paper labels of the default
// state around, so a reader that does not discard what follows an answer shows it.
inline constexpr std::uint8_t kExtraByte = 0x7A;

// The byte DLE EOT n answers in this state; nullopt for a query the printer does not know.
std::optional<std::uint8_t> statusByte(const PrinterState& state, std::uint8_t n);

// The byte GS r n answers: n 1/49 paper sensors, 2/50 drawer; nullopt for any other n.
std::optional<std::uint8_t> transmittedStatus(const PrinterState& state, std::uint8_t n);

// What GS I n answers: one byte for the model, type and version IDs (n 1-3 or 49-51), "_text"
// and a NUL for the firmware, maker, model, serial number and fonts (n 65-69); empty otherwise.
std::string printerInfo(std::uint8_t n);

// The four bytes of an automatic status back in this state.
std::string automaticStatus(const PrinterState& state);

// Whether the status groups enabled by GS a n (bit 0 drawer, 1 on-line/off-line, 2 errors,
// 3 paper) differ between two automatic status answers.
bool automaticStatusChanged(std::string_view before, std::string_view after, std::uint8_t enabled);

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
    // Paper fed by a printout: counts against paperOutAfterMm and lidOpenAfterMm, and changes
    // the state as setState() does when one of them is reached. Returns false once the printer
    // has stopped printing.
    bool paperFed(long dots);

    // setState() writes 1 to every watching eventfd when the state changes: the ports wake and
    // send an automatic status back where it is enabled, and print what they kept once the
    // printer prints again.
    void watch(int eventFd);
    void unwatch(int eventFd);

    // Sleeps for an answer delay; returns false at once when stop() has been called.
    bool delay(int ms);
    void stop();

private:
    // Under the lock: takes the state and wakes the watchers when it changed.
    void changeState(const PrinterState& state);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    PrinterState state_;
    Faults faults_;
    long fedForPaperOut_ = 0; // dots fed since paperOutAfterMm was set
    long fedForLidOpen_ = 0;
    std::vector<int> watchers_;
    bool stopping_ = false;
};

} // namespace vq371::emu
