// Shared by the renderer's tests: one set of glyphs, jobs rendered in a row, and an independent
// reader (ZXing-C++) for what the pages carry.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "emulator/render/JobRenderer.h"

namespace vq371::test {

// ctest lists a case by its name, not by its bytes.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A button's job as the COM port receives it, centred where the button follows the alignment
// option.
std::string comStream(const std::string& button);

// Drawn once: FreeType takes a while over a thousand characters.
const emu::Glyphs& glyphs();

// Each string is one job, fed to one renderer in turn, as one port receives them.
emu::RenderedJob renderJobs(const std::vector<std::string>& jobs,
                            emu::RenderSettings settings = {});
emu::RenderedJob renderJob(const std::string& job, emu::RenderSettings settings = {});
// One job, with what the renderer lays out told to `laid` as it goes.
emu::RenderedJob renderLaidOut(const std::string& job, emu::LayoutListener& laid);

// A whole file's bytes; empty when it cannot be read.
std::string fileBytes(const std::string& path);

struct Symbol {
    Symbol(std::string f, std::string b, std::string level = {})
        : format(std::move(f)), bytes(std::move(b)), ecLevel(std::move(level)) {}
    std::string format; // ZXing's name: "EAN-13", "Code128", "QRCode", ...
    std::string bytes;
    std::string ecLevel; // of a QR code
    bool operator==(const Symbol&) const = default;
};
void PrintTo(const Symbol& s, std::ostream* os);

// Every symbol ZXing finds in the image, laid on white paper with a margin wider than the
// quiet zone of any symbol the printer draws, sorted by format and content.
std::vector<Symbol> readSymbols(const emu::Image& image);

// Dots of the given shade in a rectangle.
int count(const emu::Image& image, std::uint8_t shade, int x, int y, int w, int h);
int countInk(const emu::Image& image);

// The columns and rows that hold ink: {left, top, right + 1, bottom + 1}; all 0 without ink.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
Box inkBox(const emu::Image& image);

} // namespace vq371::test
