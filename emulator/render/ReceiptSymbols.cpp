// The receipt's symbol room: barcodes, QR codes, PDF417 and Data Matrix, their settings and the
// data stored for them, each drawn on lines of its own. A symbol wider than the printing area
// is not printed; a bar code then only feeds the paper by its height, as the printers do.
#include <algorithm>
#include <cmath>

#include "emulator/render/Receipt.h"
#include "printer/Symbologies.h"

namespace vq371::emu {

void Receipt::symbolCommand(const Event& e) {
    SymbolSettings& s = symbols_;
    switch (e.cmd) {
    case Cmd::BarcodeHeight:
        if (e.n > 0)
            s.barHeight = e.n;
        return;
    case Cmd::BarcodeWidth:
        if (e.n >= 1 && e.n <= 6)
            s.barWidth = e.n;
        else
            note(e.offset, "warning: module width " + std::to_string(e.n) +
                               " is outside 1 to 6 and was ignored");
        return;
    case Cmd::HriPosition:
        if (digit(e.n) >= 0 && digit(e.n) <= 3)
            s.barcodeStyle.hri = static_cast<HriPosition>(digit(e.n));
        return;
    case Cmd::HriFont:
        if (digit(e.n) == 0 || digit(e.n) == 1)
            s.barcodeStyle.hriFont = digit(e.n) == 1 ? Font::B : Font::A;
        return;
    case Cmd::QrModuleSize:
        if (e.n >= 1 && e.n <= 16)
            s.qrModule = e.n;
        return;
    case Cmd::QrErrorCorrection:
        if (digit(e.n) >= 0 && digit(e.n) <= 3)
            s.qrLevel = static_cast<QrLevel>(digit(e.n));
        return;
    case Cmd::QrStore:
        s.qrData = e.data;
        return;
    case Cmd::Barcode:
        flushLine();
        return barcode(e);
    case Cmd::QrPrint:
        flushLine();
        return qrCode(s.qrData, s.qrLevel, s.qrModule, e.offset);
    case Cmd::Symbol2DType:
        s.symbolType = e.n;
        return;
    case Cmd::Symbol2DNow:
        flushLine();
        return symbolNow(e);
    case Cmd::Pdf417Print:
        flushLine();
        return pdf417(e.offset);
    case Cmd::DataMatrixPrint:
        flushLine();
        return dataMatrix(e.offset);
    default:
        return stackedSymbolSetting(e);
    }
}

// PDF417 and Data Matrix: their sizes, error correction and data.
void Receipt::stackedSymbolSetting(const Event& e) {
    SymbolSettings& s = symbols_;
    switch (e.cmd) {
    case Cmd::Pdf417Columns:
        if (e.n <= 30)
            s.pdf417.columns = e.n;
        return;
    case Cmd::Pdf417Rows:
        if (e.n == 0 || (e.n >= 3 && e.n <= 90))
            s.pdf417.rows = e.n;
        return;
    case Cmd::Pdf417ModuleWidth:
        if (e.n >= 2 && e.n <= 8)
            s.pdf417.moduleWidth = e.n;
        return;
    case Cmd::Pdf417RowHeight:
        if (e.n >= 2 && e.n <= 8)
            s.pdf417.rowHeight = e.n;
        return;
    case Cmd::Pdf417ErrorLevel:
        if (e.m == 48 && e.n >= 48 && e.n <= 56) {
            s.pdf417.errorLevel = e.n - 48;
            s.pdf417Ratio = 0;
        } else if (e.m == 49 && e.n >= 1 && e.n <= 40) {
            s.pdf417Ratio = e.n;
        }
        return;
    case Cmd::Pdf417Options:
        s.pdf417.truncated = e.n & 1;
        return;
    case Cmd::Pdf417Store:
        s.pdf417Data = e.data;
        if (e.declared > e.data.size()) {
            s.pdf417Data.clear();
            note(e.offset, "warning: PDF417 data of " + std::to_string(e.declared) +
                               " bytes passes what a symbol holds: not stored");
        }
        return;
    case Cmd::DataMatrixType:
        s.dataMatrix.rectangular = digit(e.m) == 1;
        if (e.params.size() == 3) {
            s.dataMatrix.columns = static_cast<std::uint8_t>(e.params[1]);
            s.dataMatrix.rows = static_cast<std::uint8_t>(e.params[2]);
        }
        return;
    case Cmd::DataMatrixModule:
        if (e.n >= 2 && e.n <= 16)
            s.dataMatrix.moduleSize = e.n;
        return;
    case Cmd::DataMatrixStore:
        s.dataMatrixData = e.data;
        if (e.declared > e.data.size()) {
            s.dataMatrixData.clear();
            note(e.offset, "warning: Data Matrix data of " + std::to_string(e.declared) +
                               " bytes passes what a symbol holds: not stored");
        }
        return;
    default:
        return;
    }
}

void Receipt::barcode(const Event& e) {
    const auto symbology = symbologyByNumber(e.m);
    if (!symbology)
        return note(e.offset, "warning: GS k " + std::to_string(e.m) +
                                  ": a symbology this printer does not draw");
    const SymbologyInfo& info = symbologyInfo(*symbology);
    const std::string what(info.label);
    // CODE128 with its code sets given in the data, and the retail codes without readable
    // text, are drawn by our own encoder (its notes name the fault in the data plainly); the
    // other symbologies, and any with readable text, by libzint.
    const bool ownEncoder =
        info.data == BarcodeData::CodeSets ||
        (hasOwnEncoder(*symbology) && symbols_.barcodeStyle.hri == HriPosition::None);
    if (!ownEncoder) {
        BarcodeStyle style = symbols_.barcodeStyle;
        style.moduleWidth = symbols_.barWidth;
        style.height = symbols_.barHeight;
        const DrawnSymbol drawn = drawBarcode(*symbology, e.data, style, glyphs_);
        if (!drawn.error.empty())
            return note(e.offset, "warning: " + what + " not printed: " + drawn.error);
        if (!fitsOnPage(drawn.image.width, drawn.image.height, what.c_str(), e.offset))
            return;
        if (!fitsPrintingArea(drawn.image.width, what.c_str(), e.offset, true))
            return advance(drawn.image.height);
        const std::size_t before = blocks_;
        picture(drawn.image, what.c_str(), e.offset);
        return reportSymbol(before, what, e.data, symbols_.barWidth, drawn.hri, e.offset);
    }
    const Barcode code = encodeBarcode(*symbology, e.data);
    if (!code.error.empty())
        return note(e.offset, "warning: " + what + " not printed: " + code.error);
    const int barWidth = symbols_.barWidth, barHeight = symbols_.barHeight;
    const int width = static_cast<int>(code.modules.size()) * barWidth;
    if (!fitsOnPage(width, barHeight, what.c_str(), e.offset))
        return;
    if (!fitsPrintingArea(width, what.c_str(), e.offset, true))
        return advance(barHeight);
    Image bars(width, barHeight);
    for (std::size_t i = 0; i < code.modules.size(); ++i)
        if (code.modules[i])
            bars.fill(static_cast<int>(i) * barWidth, 0, barWidth, barHeight, kInk);
    const std::size_t before = blocks_;
    picture(bars, what.c_str(), e.offset);
    reportSymbol(before, what, e.data, barWidth, {}, e.offset);
}

// ESC Z m n k: a symbol given whole, m its version (the smallest that holds the data is
// drawn), n its level as L M Q H or 0-3, k its module size.
void Receipt::symbolNow(const Event& e) {
    if (symbols_.symbolType != 2)
        return note(e.offset, "warning: ESC Z not printed: only a QR code (GS Z 2) is drawn");
    static constexpr std::string_view kLevels = "LMQH";
    const std::size_t letter = kLevels.find(static_cast<char>(e.n));
    const std::size_t level = letter != std::string_view::npos ? letter : e.n;
    if (level > 3)
        return note(e.offset,
                    "warning: ESC Z not printed: no such QR level " + std::to_string(e.n));
    if (e.t < 1 || e.t > 16)
        return note(e.offset, "warning: ESC Z not printed: module size " + std::to_string(e.t) +
                                  " is outside 1 to 16");
    qrCode(e.data, static_cast<QrLevel>(level), e.t, e.offset);
}

void Receipt::qrCode(std::string_view data, QrLevel level, int module, std::size_t offset) {
    const QrCode qr = encodeQr(data, level);
    if (!qr.error.empty())
        return note(offset, "warning: QR code not printed: " + qr.error);
    const int side = qr.size * module;
    if (!fitsOnPage(side, side, "QR code", offset) || !fitsPrintingArea(side, "QR code", offset))
        return;
    // Each row of modules is drawn as one row of dots, then copied down the module's height.
    Image symbol(side, side);
    for (int row = 0; row < qr.size; ++row) {
        const int y = row * module;
        for (int col = 0; col < qr.size; ++col)
            if (qr.modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(qr.size) +
                           static_cast<std::size_t>(col)])
                symbol.fill(col * module, y, module, 1, kInk);
        const auto first = symbol.pixels.begin() + static_cast<std::ptrdiff_t>(y) * side;
        for (int copy = 1; copy < module; ++copy)
            std::copy_n(first, side, first + static_cast<std::ptrdiff_t>(copy) * side);
    }
    const std::size_t before = blocks_;
    picture(symbol, "QR code", offset);
    reportSymbol(before, "QR code", data, module, {}, offset);
}

void Receipt::pdf417(std::size_t offset) {
    Pdf417Options options = symbols_.pdf417;
    if (symbols_.pdf417Ratio > 0) {
        // The level whose 2^(level+1) correction codewords cover the ratio of the data's
        // codewords (byte compaction: about 5 codewords for 6 bytes).
        const double codewords = std::ceil(static_cast<double>(symbols_.pdf417Data.size()) * 5 / 6);
        const double wanted = codewords * symbols_.pdf417Ratio / 10.0;
        options.errorLevel = 0;
        while (options.errorLevel < 8 && (2 << options.errorLevel) < wanted)
            ++options.errorLevel;
    }
    const DrawnSymbol drawn = drawPdf417(symbols_.pdf417Data, options);
    if (!drawn.error.empty())
        return note(offset, "warning: PDF417 not printed: " + drawn.error);
    const std::size_t before = blocks_;
    picture(drawn.image, "PDF417", offset);
    reportSymbol(before, "PDF417", symbols_.pdf417Data, options.moduleWidth, {}, offset);
}

void Receipt::dataMatrix(std::size_t offset) {
    const DrawnSymbol drawn = drawDataMatrix(symbols_.dataMatrixData, symbols_.dataMatrix);
    if (!drawn.error.empty())
        return note(offset, "warning: Data Matrix not printed: " + drawn.error);
    const std::size_t before = blocks_;
    picture(drawn.image, "Data Matrix", offset);
    reportSymbol(before, "Data Matrix", symbols_.dataMatrixData, symbols_.dataMatrix.moduleSize, {},
                 offset);
}

} // namespace vq371::emu
