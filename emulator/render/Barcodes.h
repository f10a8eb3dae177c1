// Barcodes, PDF417 and Data Matrix drawn at printer dots, with the human readable text under or
// over the bars in font A or B. The symbols come from libzint; CODE128 from our own encoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/render/Glyphs.h"
#include "emulator/render/Image.h"
#include "printer/Symbologies.h"

namespace vq371::emu {

// GS H n: 0/48 none, 1/49 above, 2/50 below, 3/51 both.
enum class HriPosition : std::uint8_t { None, Above, Below, Both };

struct BarcodeStyle {
    int moduleWidth = 3; // GS w, dots of the narrowest bar: 1 to 6
    int height = 162;    // GS h, dots: 1 to 255
    HriPosition hri = HriPosition::None;
    Font hriFont = Font::A; // GS f
};

// What the printer burns for one symbol: the image (ink and paper only, no quiet zone), or the
// reason it refuses the data, in which case the image is empty.
struct DrawnSymbol {
    Image image;
    std::string hri; // the readable text, as printed (empty for 2D symbols)
    std::string error;
};

// Retail data may leave out the check digit (UPC-A 11, UPC-E 6 or 7, EAN-13 12, EAN-8 7
// digits), which is then computed; one that is sent must be right. CODE39 takes its
// characters with or without the * start and stop; ITF an even number of digits; CODABAR its
// data with the start and stop characters A-D; CODE93 any ASCII; CODE128 the printer's form,
// led by {A, {B or {C; CODE128 auto plain data; GS1-128 the element string, AI after AI,
// without parentheses. Glyphs are needed only where the text is printed.
DrawnSymbol drawBarcode(Symbology symbology, std::string_view data, const BarcodeStyle& style,
                        const Glyphs& glyphs);

// GS ( k cn 48. Sizes in dots; columns and rows of 0 let the encoder choose.
struct Pdf417Options {
    int columns = 0;     // data columns, 1 to 30
    int rows = 0;        // 3 to 90
    int moduleWidth = 3; // 2 to 8 dots
    int rowHeight = 3;   // in module widths, 2 to 8
    int errorLevel = 1;  // 0 to 8
    bool truncated = false;
};
DrawnSymbol drawPdf417(std::string_view data, const Pdf417Options& options);

// GS ( k cn 54: ECC200, square unless rectangles are asked for. Columns and rows of 0 let the
// smallest symbol that holds the data be chosen; otherwise they name one of the ECC200 sizes
// (squares 10 to 144, rectangles 8x18 to 16x48), and either alone picks the smallest such.
struct DataMatrixOptions {
    int moduleSize = 3; // dots, 2 to 16
    bool rectangular = false;
    int columns = 0;
    int rows = 0;
};
DrawnSymbol drawDataMatrix(std::string_view data, const DataMatrixOptions& options);

} // namespace vq371::emu
