// The transcript: one readable line per command or text run, in the printer manual's notation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/protocol/Event.h"
#include "emulator/protocol/Style.h"

namespace vq371::emu {

// "ESC a 1 — centre", "TEXT 'abc' [double-strike]", "DLE EOT 4 → answered 12".
std::string describe(const Event& event, const Style& style);

// One line of a transcript: the offset of its command, counted from the job's first byte.
struct Line {
    std::size_t offset = 0;
    std::string text;
};

// "    12  ESC a 1 — centre": the offset right-aligned in six columns, two blanks, the text.
std::string formatLine(std::size_t offset, const std::string& text);

// Writes a line per event to its sink. CR and LF in a row share one line ("13×LF CR LF"), so a
// feed does not fill a screen.
class Transcript : public EventSink {
public:
    using LineSink = std::function<void(std::size_t offset, std::string text)>;
    // powerOn: the style the printer starts with and ESC @ returns to (its code table and Kanji
    // encoding).
    explicit Transcript(LineSink sink, const Style& powerOn = {})
        : sink_(std::move(sink)), style_(powerOn) {}

    void onEvent(const Event& event) override;
    // Writes a pending run of line ends.
    void flush();

private:
    struct BreakRun {
        char kind; // '\r' or '\n'
        std::size_t count;
    };
    static constexpr std::size_t kMaxBreakRuns = 32;

    LineSink sink_;
    Style style_;
    std::size_t breaksOffset_ = 0;
    std::vector<BreakRun> breaks_; // the pending row of CR and LF bytes
};

} // namespace vq371::emu
