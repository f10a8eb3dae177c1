// The transcript: one readable line per command or text run, in the printer manual's notation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "emulator/Event.h"

namespace vq371::emu {

// The character attributes text prints with, as the style commands leave them.
struct Style {
    bool fontB = false;
    bool emphasised = false;
    bool doubleStrike = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    std::uint8_t underline = 0; // dots, 0 for none
};

void applyStyle(Style& style, const Event& event);

// "ESC a 1 — centre", "TEXT 'abc' [double-strike]", "DLE EOT 4 → answered 12".
std::string describe(const Event& event, const Style& style);

// Writes a line per event to its sink, the offset first. CR and LF in a row share one line
// ("13×LF CR LF"), so a feed does not fill a screen.
class Transcript : public EventSink {
public:
    using LineSink = std::function<void(const std::string& line)>;
    explicit Transcript(LineSink sink) : sink_(std::move(sink)) {}

    void onEvent(const Event& event) override;
    // Offsets of later lines count from origin, the first byte of the job.
    void startJob(std::size_t origin) { origin_ = origin; }
    // Writes a pending run of line ends.
    void flush();

private:
    void put(std::size_t offset, const std::string& text);

    LineSink sink_;
    Style style_;
    std::size_t origin_ = 0;
    std::size_t breaksOffset_ = 0;
    std::string breaks_; // the pending run of CR and LF bytes
};

} // namespace vq371::emu
