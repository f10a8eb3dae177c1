// A serial printer's line and input buffer: the pace at which it takes bytes, and the XON/XOFF
// flow control that holds the writer while the buffer is full.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vq371::emu {

// At baud N the line carries N/10 bytes a second into an input buffer of `buffer` bytes. Baud 0
// takes bytes as fast as they come.
struct SerialLine {
    int baud = 0;
    std::size_t buffer = 4096;
};

inline constexpr char kXoff = 0x13, kXon = 0x11;

// The printer's input buffer on a paced line: bytes wait in it and are taken as the line would
// carry them. XOFF goes out when it is nearly full, XON when it has room again.
class LinePacer {
public:
    using Clock = std::chrono::steady_clock;
    // How often a buffer with bytes in it is looked at.
    static constexpr int kTickMs = 10;

    explicit LinePacer(SerialLine line);

    bool empty() const { return inbox_.empty(); }
    // Bytes that may be read into the buffer now.
    std::size_t room() const { return line_.buffer - inbox_.size(); }
    // Puts bytes into the buffer; returns XOFF when the writer must now be held, else nothing.
    std::string_view arrive(std::string_view bytes);
    // Takes off the buffer what the line has carried since the last call.
    std::string carried(Clock::time_point now);
    // XON once the buffer has room again after an XOFF, else nothing.
    std::string_view release();

private:
    SerialLine line_;
    std::size_t full_;      // XOFF at this many bytes
    std::size_t roomAgain_; // XON at this many
    std::string inbox_;
    double carried_ = 0; // bytes the line has carried since the last take
    Clock::time_point carriedAt_{};
    bool held_ = false; // XOFF sent, XON not yet
};

} // namespace vq371::emu
