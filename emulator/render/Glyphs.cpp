// FreeType rasterises each character once into its cell, centred, on a common baseline.
#include "emulator/render/Glyphs.h"
#include "emulator/render/FreeTypeHandles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "printer/CodePage.h"

namespace vq371::emu {

namespace {

using freetype::Face;
using freetype::Library;

// A grey level from which a dot counts as burnt: the printer has no grey.
constexpr unsigned char kBurnt = 80;

Face openFace(FT_Library lib, const std::filesystem::path& file) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), 0, &face) != 0)
        throw std::runtime_error("cannot load the font " + file.string());
    return Face(face);
}

// The largest size at which the face's advance and its ascender-to-descender height fit.
void fitToCell(FT_Face face, CellSize cell) {
    const double perEmWide = cell.width * double(face->units_per_EM) / face->max_advance_width;
    const double perEmHigh =
        cell.height * double(face->units_per_EM) / (face->ascender - face->descender);
    const auto size = static_cast<FT_F26Dot6>(std::floor(std::min(perEmWide, perEmHigh) * 64));
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0)
        throw std::runtime_error("the font cannot be scaled to its cell");
}

Cell draw(FT_Face face, CellSize size, char16_t unit) {
    static_assert(cellSize(Font::A).width <= 16 && cellSize(Font::B).width <= 16);
    Cell cell{size, std::vector<bool>(static_cast<std::size_t>(size.width * size.height)),
              std::vector<std::uint16_t>(static_cast<std::size_t>(size.height))};
    if (FT_Load_Char(face, unit, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return cell;
    FT_GlyphSlotRec* const g = face->glyph;
    const double scale = double(face->size->metrics.y_ppem) / face->units_per_EM;
    const double spare = size.height - (face->ascender - face->descender) * scale;
    const int baseline = static_cast<int>(std::lround(face->ascender * scale + spare / 2));
    const int left = (size.width - static_cast<int>(g->advance.x >> 6)) / 2 + g->bitmap_left;
    const int top = baseline - g->bitmap_top;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
        for (unsigned col = 0; col < bm.width; ++col) {
            const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
            if (x < 0 || y < 0 || x >= size.width || y >= size.height)
                continue;
            if (bm.buffer[static_cast<int>(row) * bm.pitch + static_cast<int>(col)] >= kBurnt) {
                cell.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                          static_cast<std::size_t>(x)] = true;
                cell.rows[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << x);
            }
        }
    }
    return cell;
}

// The characters of the ESC t tables that 1252 has not, sorted, each once.
std::vector<char16_t> tableUnits() {
    std::vector<char16_t> units;
    for (unsigned n = 0; n < 256; ++n) {
        const std::optional<CodeTable> table = codeTableByNumber(static_cast<std::uint8_t>(n));
        if (!table)
            continue;
        for (unsigned byte = 0x80; byte < 0x100; ++byte) {
            const char16_t unit = decodeByte(*table, static_cast<std::uint8_t>(byte));
            if (widenByte(narrowUnit(unit)) != unit)
                units.push_back(unit);
        }
    }
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
}

} // namespace

Glyphs::Glyphs(const std::filesystem::path& fontDir) {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0)
        throw std::runtime_error("FreeType cannot start");
    const Library lib(raw);
    const Face faces[2] = {openFace(raw, fontDir / kFontFiles[0]),
                           openFace(raw, fontDir / kFontFiles[1])};
    for (Font font : {Font::A, Font::B}) {
        for (int bold = 0; bold < 2; ++bold) {
            FT_Face face = faces[bold].get();
            fitToCell(face, cellSize(font));
            auto& set = cells_[static_cast<std::size_t>(font) * 2 + static_cast<std::size_t>(bold)];
            for (int byte = 0; byte < 256; ++byte) {
                // Control bytes never reach a cell; a blank one keeps every index valid.
                const char16_t unit =
                    byte < 0x20 ? u' ' : widenByte(static_cast<std::uint8_t>(byte));
                set[static_cast<std::size_t>(byte)] = draw(face, cellSize(font), unit);
            }
            auto& extra =
                tableCells_[static_cast<std::size_t>(font) * 2 + static_cast<std::size_t>(bold)];
            for (char16_t unit : tableUnits())
                extra.push_back(draw(face, cellSize(font), unit));
        }
    }
    tableUnits_ = tableUnits();
}

const Cell& Glyphs::cell(Font font, bool bold, CodeTable table, std::uint8_t byte) const {
    const char16_t unit = decodeByte(table, byte);
    const std::uint8_t narrowed = narrowUnit(unit);
    if (byte < 0x80 || widenByte(narrowed) == unit)
        return cell(font, bold, narrowed);
    const auto it = std::lower_bound(tableUnits_.begin(), tableUnits_.end(), unit);
    return tableCells_[static_cast<std::size_t>(font) * 2 + bold]
                      [static_cast<std::size_t>(it - tableUnits_.begin())];
}

} // namespace vq371::emu
