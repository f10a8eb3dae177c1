// The printer's two character fonts as fixed cells of dots, drawn once from DejaVu Sans Mono.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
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

// One character: cellSize(font) dots, row after row, true where the head burns a dot.
struct Cell {
    CellSize size;
    std::vector<bool> dots;
    // The same dots a row to a word, bit x for column x: drawing skips the blank ones fast.
    std::vector<std::uint16_t> rows;
    bool at(int x, int y) const {
        return dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                    static_cast<std::size_t>(x)];
    }
};

inline constexpr char kFontDir[] = "/usr/share/fonts/truetype/dejavu";
// The regular and the bold face, in kFontDir.
inline constexpr const char* kFontFiles[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};

// Every code page 1252 character in both fonts, regular and bold, drawn when constructed:
// afterwards it only reads, so every port's thread can share one.
class Glyphs {
public:
    // Throws std::runtime_error when a face cannot be loaded.
    explicit Glyphs(const std::filesystem::path& fontDir = kFontDir);

    const Cell& cell(Font font, bool bold, std::uint8_t byte) const {
        return cells_[static_cast<std::size_t>(font) * 2 + bold][byte];
    }
    // A byte in the code table ESC t selected; the characters of every table are drawn when
    // constructed too.
    const Cell& cell(Font font, bool bold, CodeTable table, std::uint8_t byte) const;

private:
    std::array<std::array<Cell, 256>, 4> cells_;
    std::vector<char16_t> tableUnits_; // the tables' characters outside 1252, sorted
    std::array<std::vector<Cell>, 4> tableCells_;
};

} // namespace vq371::emu
