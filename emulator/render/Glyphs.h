// The printer's two character fonts as fixed cells of dots, drawn from DejaVu Sans Mono, with
// DejaVu Sans, a Thai and a CJK font for the characters it lacks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "printer/CodeTables.h"

namespace vq371::emu {

enum class Font : std::uint8_t { A, B };

struct CellSize {
    int width;
    int height;
};

// Font A is 12 x 24 dots, font B (the condensed one) 9 x 17.
constexpr CellSize cellSize(Font font) {
    return font == Font::A ? CellSize{12, 24} : CellSize{9, 17};
}

// A character that takes two cells, as the printers print Kanji (24 x 24 in font A): the
// East Asian wide and full-width ones.
bool isWide(char32_t unit);

// A Thai vowel or tone mark written above or below its letter: the printers print it in the
// letter's cell, taking no cell of its own.
constexpr bool combinesWithLetterBefore(char32_t unit) {
    return unit == 0x0E31 || (unit >= 0x0E34 && unit <= 0x0E3A) ||
           (unit >= 0x0E47 && unit <= 0x0E4E);
}

// One character: its cells' dots, row after row, true where the head burns a dot.
struct Cell {
    CellSize size;
    std::vector<bool> dots;
    // The same dots a row to a word, bit x for column x: drawing skips the blank ones fast.
    std::vector<std::uint32_t> rows;
    // No font has the character: the cell holds a box in its place.
    bool missing = false;
    bool at(int x, int y) const {
        return dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                    static_cast<std::size_t>(x)];
    }
};

inline constexpr char kFontDir[] = "/usr/share/fonts/truetype/dejavu";
// The regular and the bold face, in kFontDir.
inline constexpr const char* kFontFiles[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};
// For what the monospaced face lacks (Arabic, Hebrew, ...), in kFontDir.
inline constexpr const char* kFallbackFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
// The Thai faces, regular and bold, where installed (Debian's fonts-tlwg-mono-ttf): a
// monospaced face, as the printers' Thai fonts are, whose marks are drawn over its letter cell.
inline constexpr const char* kThaiFonts[] = {"/usr/share/fonts/truetype/tlwg/TlwgMono.ttf",
                                             "/usr/share/fonts/truetype/tlwg/TlwgMono-Bold.ttf"};
// The CJK faces tried in turn, where installed (Debian's fonts-wqy-microhei, fonts-noto-cjk).
inline constexpr const char* kCjkFonts[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};

// Every code page 1252 character in both fonts, regular and bold, drawn when constructed; any
// other character (of another ESC t table, of UTF-8 or Kanji text) is drawn the first time it
// is asked for and kept. Every port's thread can share one.
class Glyphs {
public:
    // Throws std::runtime_error when a face of fontDir cannot be loaded; a missing Thai or CJK
    // font only leaves its characters as boxes.
    explicit Glyphs(const std::filesystem::path& fontDir = kFontDir);
    ~Glyphs();
    Glyphs(const Glyphs&) = delete;
    Glyphs& operator=(const Glyphs&) = delete;

    const Cell& cell(Font font, bool bold, std::uint8_t byte) const {
        return cells_[static_cast<std::size_t>(font) * 2 + bold][byte];
    }
    // A byte in the code table ESC t selected.
    const Cell& cell(Font font, bool bold, CodeTable table, std::uint8_t byte) const;
    // Any character; a wide one fills two cells.
    const Cell& character(Font font, bool bold, char32_t unit) const;

    // Characters drawn on demand kept at most (far more than all the tables and the common
    // CJK characters hold); past them a new character is drawn as a box and flagged missing.
    static constexpr std::size_t kMaxDrawnLater = 1u << 16;

private:
    struct Faces;

    std::unique_ptr<Faces> faces_;
    std::array<std::array<Cell, 256>, 4> cells_;
    mutable std::mutex laterMutex_; // FreeType faces serve one thread at a time
    mutable std::map<std::tuple<Font, bool, char32_t>, Cell> later_;
    std::array<Cell, 4> fullBoxes_; // when later_ is full
};

} // namespace vq371::emu
