// A virtual VQ-371 on a pseudo-terminal, served on its own thread: the printer double that
// tests and the emulator program share.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
    int extraBytes = 0;     // answers followed by this many more bytes
    long hangupAfter = -1;  // close the terminal after this many received bytes (-1: never)
};

class VirtualPrinter {
public:
    explicit VirtualPrinter(PrinterState state = {}, Faults faults = {});
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    // The terminal device the console opens (the pty's slave side).
    std::string portPath() const;
    void setState(const PrinterState& state);
    // Every byte received so far, in order.
    std::string received() const;
    // Waits until at least count bytes have been received; false on timeout.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until no byte has arrived for `quiet`; returns everything received.
    std::string receivedWhenQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Transcript lines of every command parsed so far.
    std::vector<std::string> transcript() const;
    // Offsets of byte sequences the parser did not know.
    std::vector<std::size_t> unknownOffsets() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vq371::emu
