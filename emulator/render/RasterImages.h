// Bit images as the printer receives them: the size a header declares, checked against the
// paper and a height cap before anything is allocated, and the data drawn into an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/render/Image.h"

namespace vq371::emu {

// The largest image the printer takes, in dots as printed (after any enlargement).
struct ImageLimits {
    int paperDots = 576;
    int maxHeight = 2400;
};

// How the data bytes lay out the dots; a set bit is ink.
enum class BitOrder : std::uint8_t {
    Rows,      // row after row, the leftmost dot in the high bit, rows padded to whole bytes
    Columns8,  // column after column, one byte of 8 dots, the top dot in the high bit
    Columns24, // column after column, three bytes of 24 dots
    ColumnsY,  // column after column, bytesPerColumn bytes each (downloaded bit images)
};

// What a header declares. dataBytes is how many bytes follow it; the parser takes exactly
// these even when the image is refused (error set), so the stream stays in step.
struct BitImage {
    int width = 0;  // dots as sent
    int height = 0; // dots as sent
    int scaleX = 1; // each dot printed this many dots wide
    int scaleY = 1; // and this many high
    BitOrder order = BitOrder::Rows;
    int bytesPerColumn = 0; // for ColumnsY
    std::size_t dataBytes = 0;
    std::string error;

    int printedWidth() const { return width * scaleX; }
    int printedHeight() const { return height * scaleY; }
};

// GS v 0 m xL xH yL yH: the five bytes after "GS v 0". m 0/48 normal, 1/49 double width,
// 2/50 double height, 3/51 both; x bytes a row, y rows.
BitImage rasterHeader(std::string_view header, const ImageLimits& limits);

// ESC * m nL nH: the three bytes after "ESC *". m 0 and 1 are 8-dot columns, 32 and 33 24-dot
// columns; 0 and 32 are single density (each column two dots wide); the 8-dot modes print each
// dot three rows high, as their vertical density is a third of the head's.
BitImage columnImageHeader(std::string_view header, const ImageLimits& limits);

// GS * x y: the two bytes after "GS *". x*8 columns of y bytes (y*8 dots): x 1-255, y 1-48,
// x*y at most 1536. Kept as sent; its width is checked against the paper when GS / prints it.
BitImage downloadedImageHeader(std::string_view header);

// GS / m: the downloaded image enlarged as m asks (0/48 normal, 1/49 double width, 2/50 double
// height, 3/51 both); the error says why it cannot be printed.
BitImage downloadedImagePrint(const BitImage& stored, std::uint8_t m, const ImageLimits& limits);

// GS ( L / GS 8 L with fn 112 (store raster graphics): the eight bytes after fn
// (a bx by c xL xH yL yH) and the command's declared length p, counted from m, which must be
// 10 + the data. a 48 (one tone); bx, by 1 or 2; c 49-52 (the colours, all printed as ink on
// a one-colour head); x dots a row, y rows.
BitImage graphicsHeader(std::string_view header, std::size_t declaredLength,
                        const ImageLimits& limits);

// The data of an image whose header was accepted, enlarged as the header says. data must be
// exactly dataBytes long; throws std::invalid_argument otherwise or when the header was refused.
Image drawBitImage(const BitImage& image, std::string_view data);

} // namespace vq371::emu
