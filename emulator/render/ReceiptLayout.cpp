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

// Mirrors drawLine's placing: the line starts at its alignment, each glyph's cells and each
// band stand on the line's bottom edge, and an upside-down line is turned round within its
// rows; in page mode the line's rectangle is then laid on the page in the direction in force.
void Receipt::reportLine(int top, int rows, int tallest) {
    if (line_.empty())
        return;
    const int room = areaWidth() - lineWidth_;
    int x = areaLeft() + (text_.justify == 1 ? room / 2 : text_.justify == 2 ? room : 0);
    const bool turnedRound = line_.front().style.upsideDown;
    const int span = pageMode_.on ? pageWidth() : settings_.paperDots;
    const auto boxOf = [&](int left, int width, int height) {
        Box box{pageNumber(), left, top + tallest - height, width, height};
        if (turnedRound) {
            box.x = span - left - width;
            box.y = top + rows - (tallest - height) - height;
        }
        return pageMode_.on ? onCanvas(box.x, box.y, width, height) : box;
    };
    std::string bytes, text;
    for (std::size_t i = 0; i < line_.size();) {
        const Placed& first = line_[i];
        if (first.band >= 0) {
            const Box box =
                boxOf(x, first.advance, bands_[static_cast<std::size_t>(first.band)].height);
            if (box.width > 0 && box.height > 0) {
                (pageMode_.on ? pageMode_.placements : placements_)
                    .push_back({"ESC *", box.x, box.y, box.width, box.height});
                ++blocks_;
                reportImage(blocks_ - 1, "ESC *", first.offset);
            }
        }
        if (!first.glyph) {
            x += first.advance;
            ++i;
            continue;
        }
        const CellSize cell = cellSize(first.style.smallFont() ? Font::B : Font::A);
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
        if (layout_) {
            text =
                first.unit != 0 ? bytes : textToUtf8(Encoding::CodeTable, first.style.table, bytes);
            tellText({bytes, first.style.table, first.style, boxOf(x, width, height), first.offset,
                      text});
        }
        x += width;
    }
}

void Receipt::reportSymbol(std::size_t blocksBefore, std::string_view symbology,
                           std::string_view data, int moduleDots, std::string_view hri,
                           std::size_t offset) {
    if (!layout_ || blocks_ == blocksBefore)
        return;
    const Placement& p = lastPlacement();
    tellSymbol(
        {symbology, data, moduleDots, hri, {pageNumber(), p.x, p.y, p.width, p.height}, offset});
}

void Receipt::reportImage(std::size_t blocksBefore, std::string_view command, std::size_t offset) {
    if (!layout_ || blocks_ == blocksBefore)
        return;
    const Placement& p = lastPlacement();
    // In page mode the dots are counted once the page is on the paper.
    const bool drawn = drawing() && !pageMode_.on;
    tellImage({command,
               {pageNumber(), p.x, p.y, p.width, p.height},
               drawn ? imageBitsHash(page_, p.x, p.y, p.width, p.height) : 0,
               drawn ? inkDots(page_, p.x, p.y, p.width, p.height) : 0,
               offset});
}

void Receipt::tellText(const LaidText& run) {
    if (!pageMode_.on)
        return layout_->text(run);
    HeldReport held{HeldReport::Kind::Text, std::string(run.bytes), {}, {}, run, {}, {},
                    std::string(run.text)};
    pageMode_.held.push_back(std::move(held));
}

void Receipt::tellSymbol(const LaidSymbol& symbol) {
    if (!pageMode_.on)
        return layout_->symbol(symbol);
    HeldReport held{HeldReport::Kind::Symbol,
                    std::string(symbol.data),
                    std::string(symbol.symbology),
                    std::string(symbol.hri),
                    {},
                    symbol,
                    {},
                    {}};
    pageMode_.held.push_back(std::move(held));
}

void Receipt::tellImage(const LaidImage& image) {
    if (!pageMode_.on)
        return layout_->image(image);
    HeldReport held{HeldReport::Kind::Image, std::string(image.command), {}, {}, {}, {}, image, {}};
    pageMode_.held.push_back(std::move(held));
}

} // namespace vq371::emu
