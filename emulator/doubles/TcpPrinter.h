// A virtual VQ-371 on a loopback TCP port, served on its own thread: the printer double that a
// CUPS queue socket://127.0.0.1:<port()> prints to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/device/PrinterState.h"

namespace vq371::emu {

class TcpPrinter {
public:
    // Port 0 listens on a free port; throws Error when it cannot listen.
    explicit TcpPrinter(PrinterState state = {}, Faults faults = {},
                        const std::string& host = "127.0.0.1", std::uint16_t port = 0,
                        std::chrono::milliseconds idleTimeout = std::chrono::seconds(15));
    ~TcpPrinter();
    TcpPrinter(const TcpPrinter&) = delete;
    TcpPrinter& operator=(const TcpPrinter&) = delete;

    std::uint16_t port() const;
    void setState(const PrinterState& state);
    // The bytes of every finished job: one per connection, printed in the order they connected.
    std::vector<std::string> jobs() const;
    bool waitForJobs(std::size_t count, std::chrono::milliseconds timeout) const;
    // The notes of every finished job, in order.
    std::vector<std::string> notes() const;
    // Transcript lines of every finished or running job; offsets count from each job's start.
    std::vector<std::string> transcript() const;
    // Positions, in all bytes received over every connection, of the byte sequences the parser
    // did not know.
    std::vector<std::size_t> unknownOffsets() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vq371::emu
