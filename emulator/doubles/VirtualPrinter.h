// A virtual VQ-371 on a pseudo-terminal, served on its own thread: the printer double that
// tests and the emulator program share.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "emulator/device/PrinterState.h"

namespace vq371::emu {

class VirtualPrinter {
public:
    explicit VirtualPrinter(PrinterState state = {}, Faults faults = {});
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    // The terminal device the console opens (the pty's slave side).
    std::string portPath() const;
    void setState(const PrinterState& state);
    void setFaults(const Faults& faults);
    // Every byte received so far, in order.
    std::string received() const;
    // Waits until at least count bytes have been received; false on timeout.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until no byte has arrived for `quiet`; returns everything received.
    std::string
    receivedWhenQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Transcript lines of every command parsed so far; offsets count from each job's start,
    // and a text run or a row of line ends is written when the next command or the job's end
    // closes it.
    std::vector<std::string> transcript() const;
    // Positions in received() of the byte sequences the parser did not know.
    std::vector<std::size_t> unknownOffsets() const;
    // The bytes of every finished job: a job ends when the last writer closes the terminal or
    // after 1 s without a byte.
    std::vector<std::string> jobs() const;
    bool waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vq371::emu
