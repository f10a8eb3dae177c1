// The receipt's reports to its layout listener: where each text run, symbol and image landed.
#include <algorithm>

#include "emulator/render/Receipt.h"

namespace vq371::emu {

namespace {

bool ink(const Image& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width && y < image.height && image.at(x, y) < 128;
}

} // namespace

std::uint64_t imageBitsHash(const Image& image, int x, int y, int width, int height) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const int size : {width, height})
        for (int shift = 0; shift < 32; shift += 8)
            mix(static_cast<std::uint8_t>(static_cast<std::uint32_t>(size) >> shift));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; col += 8) {
            unsigned packed = 0;
            for (int bit = 0; bit < 8; ++bit)
                packed = packed << 1 | (col + bit < width && ink(image, x + col + bit, y + row));
            mix(static_cast<std::uint8_t>(packed));
        }
    return hash;
}

std::size_t inkDots(const Image& image, int x, int y, int width, int height) {
    std::size_t count = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            count += ink(image, x + col, y + row);
    return count;
}

// Mirrors printLine's placing: the line starts at its alignment, each glyph's cells stand on
// the line's bottom edge, and an upside-down line is turned round within its rows.
void Receipt::reportLine(int top, int rows, int tallest) const {
    if (!layout_ || line_.empty())
        return;
    const int room = areaWidth() - lineWidth_;
    int x = areaLeft() + (text_.justify == 1 ? room / 2 : text_.justify == 2 ? room : 0);
    const bool turnedRound = line_.front().style.upsideDown;
    std::string bytes, text;
    for (std::size_t i = 0; i < line_.size();) {
        const Placed& first = line_[i];
        if (!first.glyph) {
            x += first.advance;
            ++i;
            continue;
        }
        const CellSize cell = cellSize(first.style.fontB ? Font::B : Font::A);
        const int height =
            (first.style.rotated ? cell.width : cell.height) * first.style.heightScale;
        int width = 0;
        bytes.clear();
        for (; i < line_.size() && line_[i].glyph && line_[i].style == first.style; ++i) {
            if (line_[i].unit != 0)
                appendUtf8(bytes, line_[i].unit);
            else
                bytes.push_back(static_cast<char>(line_[i].byte));
            width += line_[i].advance;
        }
        Box box{pageNumber(), x, top + tallest - height, width, height};
        if (turnedRound) {
            box.x = settings_.paperDots - x - width;
            box.y = top + rows - (tallest - height) - height;
        }
        text = first.unit != 0 ? bytes : textToUtf8(Encoding::CodeTable, first.style.table, bytes);
        layout_->text({bytes, first.style.table, first.style, box, first.offset, text});
        x += width;
    }
}

void Receipt::reportSymbol(std::size_t blocksBefore, std::string_view symbology,
                           std::string_view data, int moduleDots, std::string_view hri,
                           std::size_t offset) const {
    if (!layout_ || blocks_ == blocksBefore)
        return;
    const Placement& p = placements_.back();
    layout_->symbol(
        {symbology, data, moduleDots, hri, {pageNumber(), p.x, p.y, p.width, p.height}, offset});
}

void Receipt::reportImage(std::size_t blocksBefore, std::string_view command,
                          std::size_t offset) const {
    if (!layout_ || blocks_ == blocksBefore)
        return;
    const Placement& p = placements_.back();
    const bool drawn = drawing();
    layout_->image({command,
                    {pageNumber(), p.x, p.y, p.width, p.height},
                    drawn ? imageBitsHash(page_, p.x, p.y, p.width, p.height) : 0,
                    drawn ? inkDots(page_, p.x, p.y, p.width, p.height) : 0,
                    offset});
}

} // namespace vq371::emu
