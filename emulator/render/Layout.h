// Where the receipt put what it printed: text runs, symbols, images and cuts, in dots on their
// page, for a job record that programs read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/protocol/Style.h"
#include "emulator/render/Image.h"

namespace vq371::emu {

enum class Cut : std::uint8_t { None, Partial, Full };

// A rectangle on a page: page counts the job's pages from 0, in the order they were printed.
struct Box {
    std::size_t page = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Characters of one line that share their style and code table, without blank space between.
struct LaidText {
    // In the code table of style.table; in a multi-byte encoding, the characters as UTF-8.
    std::string_view bytes;
    CodeTable table = CodeTable::Wpc1252;
    Style style;
    Box box; // the characters' cells, as printed (turned round when upside down)
    std::size_t offset = 0;
    std::string_view text; // the characters as UTF-8, whatever the encoding
};

struct LaidSymbol {
    std::string_view symbology; // "EAN-13", "QR code", "PDF417", ...
    std::string_view data;      // as the command gave it
    int moduleDots = 0;         // the narrowest bar, or a 2D module's width
    std::string_view hri;       // the readable text printed with it; empty when none
    Box box;
    std::size_t offset = 0;
};

struct LaidImage {
    std::string_view command; // "GS v 0", "ESC *", "logo", "NV graphics", "graphics"
    Box box;
    std::uint64_t bitsHash = 0; // imageBitsHash of what was printed
    std::size_t inkDots = 0;
    std::size_t offset = 0;
};

// Called by the receipt on the thread that feeds it, as each thing is laid on the paper.
class LayoutListener {
public:
    virtual ~LayoutListener() = default;
    virtual void text(const LaidText& run) = 0;
    virtual void symbol(const LaidSymbol& symbol) = 0;
    virtual void image(const LaidImage& image) = 0;
    virtual void cut(Cut kind, std::size_t offset) = 0;
};

// FNV-1a (64 bits) of the width and height (32 bits each, little-endian), then the rows, each
// packed eight dots a byte, first dot in the high bit, ink (shade below 128) as 1, padded.
std::uint64_t imageBitsHash(const Image& image, int x, int y, int width, int height);
std::size_t inkDots(const Image& image, int x, int y, int width, int height);

} // namespace vq371::emu
