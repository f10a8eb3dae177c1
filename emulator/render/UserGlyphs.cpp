// A definition's columns of bytes turned into the rows of dots the text path stamps.
#include "emulator/render/UserGlyphs.h"

namespace vq371::emu {

namespace {

// The character stands at the cell's left; dots below the cell (font B is 17 dots high, the
// definition 24) are not printed.
Cell cellOf(Font font, const UserChar& c, int bytesHigh) {
    Cell cell;
    cell.size = cellSize(font);
    const auto width = static_cast<std::size_t>(cell.size.width);
    cell.dots.assign(width * static_cast<std::size_t>(cell.size.height), false);
    cell.rows.assign(static_cast<std::size_t>(cell.size.height), 0);
    for (int x = 0; x < c.width && x < cell.size.width; ++x)
        for (int y = 0; y < bytesHigh * 8 && y < cell.size.height; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesHigh) +
                static_cast<std::size_t>(y / 8);
            const auto byte = static_cast<std::uint8_t>(c.columns[at]);
            if ((byte & (0x80u >> (y % 8))) == 0)
                continue;
            cell.dots[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = true;
            cell.rows[static_cast<std::size_t>(y)] |= 1u << x;
        }
    return cell;
}

} // namespace

void UserGlyphs::define(Font font, const UserCharDefinition& definition) {
    for (const UserChar& c : definition.chars)
        if (c.code >= kFirstUserCode && c.code <= kLastUserCode)
            cells_[static_cast<std::size_t>(font)][c.code - kFirstUserCode] =
                cellOf(font, c, definition.bytesHigh);
}

bool UserGlyphs::remove(Font font, std::uint8_t code) {
    if (code < kFirstUserCode || code > kLastUserCode)
        return false;
    cells_[static_cast<std::size_t>(font)][code - kFirstUserCode].reset();
    return true;
}

void UserGlyphs::clear() {
    for (auto& font : cells_)
        for (auto& cell : font)
            cell.reset();
}

} // namespace vq371::emu
