// FreeType rasterises each character once into its cell, centred, on a common baseline.
#include "emulator/render/Glyphs.h"
#include "emulator/render/FreeTypeHandles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <cmath>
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
FT_F26Dot6 cellFit(FT_Face face, CellSize cell) {
    const double perEmWide = cell.width * double(face->units_per_EM) / face->max_advance_width;
    const double perEmHigh =
        cell.height * double(face->units_per_EM) / (face->ascender - face->descender);
    return static_cast<FT_F26Dot6>(std::floor(std::min(perEmWide, perEmHigh) * 64));
}

void setSize(FT_Face face, FT_F26Dot6 size) {
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0)
        throw std::runtime_error("the font cannot be scaled to its cell");
}

Cell blank(CellSize size) {
    static_assert(2 * cellSize(Font::A).width <= 32 && 2 * cellSize(Font::B).width <= 32);
    return Cell{size, std::vector<bool>(static_cast<std::size_t>(size.width * size.height)),
                std::vector<std::uint32_t>(static_cast<std::size_t>(size.height))};
}

void burn(Cell& cell, int x, int y) {
    cell.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(cell.size.width) +
              static_cast<std::size_t>(x)] = true;
    cell.rows[static_cast<std::size_t>(y)] |= 1u << x;
}

// The face's glyph, at the size set, centred in the cell on the face's baseline.
Cell draw(FT_Face face, CellSize size, char32_t unit) {
    Cell cell = blank(size);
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
            if (bm.buffer[static_cast<int>(row) * bm.pitch + static_cast<int>(col)] >= kBurnt)
                burn(cell, x, y);
        }
    }
    return cell;
}

// What no font has: a box inside the cell, as printers print an undefined character.
Cell box(CellSize size) {
    Cell cell = blank(size);
    cell.missing = true;
    const int right = size.width - 2, bottom = size.height - 3, top = size.height / 4;
    for (int x = 1; x <= right; ++x) {
        burn(cell, x, top);
        burn(cell, x, bottom);
    }
    for (int y = top; y <= bottom; ++y) {
        burn(cell, 1, y);
        burn(cell, right, y);
    }
    return cell;
}

// A face with no bold of its own is made bold as the printers' double strike makes it: each
// dot once more, a column to the right.
void embolden(Cell& cell) {
    for (int y = 0; y < cell.size.height; ++y) {
        const std::uint32_t row = cell.rows[static_cast<std::size_t>(y)];
        for (std::uint32_t bits = (row << 1) & ~row; bits != 0; bits &= bits - 1) {
            const int x = std::countr_zero(bits);
            if (x < cell.size.width)
                burn(cell, x, y);
        }
    }
}

std::size_t faceIndex(Font font, bool bold) {
    return static_cast<std::size_t>(font) * 2 + (bold ? 1 : 0);
}

} // namespace

bool isWide(char32_t u) {
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) ||
           (u >= 0x3041 && u <= 0x33FF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
}

// The faces, kept open for the characters drawn later.
struct Glyphs::Faces {
    Library lib;
    Face mono[2];
    Face sans[2];
    Face thai[2];              // none when no Thai font is installed
    Face cjk;                  // none when no CJK font is installed
    FT_F26Dot6 monoSize[2][2]; // [bold][font]
    FT_F26Dot6 thaiSize[2][2];

    // The first face that has the character, drawn into its cell; a box when none has it.
    Cell draw(Font font, bool bold, char32_t unit) {
        CellSize size = cellSize(font);
        if (isWide(unit))
            size.width *= 2;
        FT_Face m = mono[bold].get();
        if (FT_Get_Char_Index(m, unit) != 0) {
            setSize(m, monoSize[bold][static_cast<std::size_t>(font)]);
            return emu::draw(m, size, unit);
        }
        // Thai from the Thai face only, at one size for all its letters and marks alike.
        if (FT_Face t = thai[bold].get(); t && unit >= 0x0E00 && unit <= 0x0E7F) {
            if (FT_Get_Char_Index(t, unit) == 0)
                return box(size);
            setSize(t, thaiSize[bold][static_cast<std::size_t>(font)]);
            return emu::draw(t, size, unit);
        }
        for (FT_Face f : {sans[bold].get(), cjk.get()}) {
            if (!f || FT_Get_Char_Index(f, unit) == 0)
                continue;
            // As tall as the cell, narrowed when the character is wider than it.
            auto fit = static_cast<FT_F26Dot6>(std::floor(size.height * double(f->units_per_EM) /
                                                          (f->ascender - f->descender) * 64));
            setSize(f, fit);
            if (FT_Load_Char(f, unit, FT_LOAD_DEFAULT) == 0 &&
                (f->glyph->advance.x >> 6) > size.width)
                setSize(f, fit * size.width / (f->glyph->advance.x >> 6));
            Cell cell = emu::draw(f, size, unit);
            if (bold && f == cjk.get())
                embolden(cell);
            return cell;
        }
        return box(size);
    }
};

Glyphs::Glyphs(const std::filesystem::path& fontDir) : faces_(std::make_unique<Faces>()) {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0)
        throw std::runtime_error("FreeType cannot start");
    Faces& f = *faces_;
    f.lib.reset(raw);
    for (int bold = 0; bold < 2; ++bold) {
        f.mono[bold] = openFace(raw, fontDir / kFontFiles[bold]);
        f.sans[bold] = openFace(raw, fontDir / kFallbackFiles[bold]);
        for (Font font : {Font::A, Font::B})
            f.monoSize[bold][static_cast<std::size_t>(font)] =
                cellFit(f.mono[bold].get(), cellSize(font));
    }
    for (int bold = 0; bold < 2; ++bold) {
        FT_Face face = nullptr;
        if (FT_New_Face(raw, kThaiFonts[bold], 0, &face) != 0)
            continue;
        f.thai[bold].reset(face);
        for (Font font : {Font::A, Font::B})
            f.thaiSize[bold][static_cast<std::size_t>(font)] = cellFit(face, cellSize(font));
    }
    for (const char* cjk : kCjkFonts) {
        FT_Face face = nullptr;
        if (FT_New_Face(raw, cjk, 0, &face) == 0) {
            f.cjk.reset(face);
            break;
        }
    }
    for (Font font : {Font::A, Font::B}) {
        for (bool bold : {false, true}) {
            const std::size_t at = faceIndex(font, bold);
            for (int byte = 0; byte < 256; ++byte) {
                // Control bytes never reach a cell; a blank one keeps every index valid.
                const char16_t unit =
                    byte < 0x20 ? u' ' : widenByte(static_cast<std::uint8_t>(byte));
                cells_[at][static_cast<std::size_t>(byte)] = f.draw(font, bold, unit);
            }
            fullBoxes_[at] = box(cellSize(font));
        }
    }
}

Glyphs::~Glyphs() = default;

const Cell& Glyphs::cell(Font font, bool bold, CodeTable table, std::uint8_t byte) const {
    const char16_t unit = decodeByte(table, byte);
    const std::uint8_t narrowed = narrowUnit(unit);
    if (byte < 0x80 || widenByte(narrowed) == unit)
        return cell(font, bold, narrowed);
    return character(font, bold, unit);
}

const Cell& Glyphs::character(Font font, bool bold, char32_t unit) const {
    if (unit >= 0x20 && unit <= 0xFFFF) {
        const std::uint8_t narrowed = narrowUnit(static_cast<char16_t>(unit));
        if (widenByte(narrowed) == unit)
            return cell(font, bold, narrowed);
    }
    const std::lock_guard lock(laterMutex_);
    const auto key = std::make_tuple(font, bold, unit);
    if (const auto it = later_.find(key); it != later_.end())
        return it->second;
    if (later_.size() >= kMaxDrawnLater)
        return fullBoxes_[faceIndex(font, bold)];
    return later_.emplace(key, faces_->draw(font, bold, unit)).first->second;
}

} // namespace vq371::emu
