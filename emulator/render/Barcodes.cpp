// Symbols from libzint read module by module and scaled to printer dots. CODE128 keeps our own
// encoder: zint 2.11 picks its own code sets and places FNC1 only from GS1 brackets, while the
// printer follows the sender's {A {B {C {S and {1-{4 exactly.
#include "emulator/render/Barcodes.h"

#include <zint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "emulator/render/Symbols.h"

namespace vq371::emu {
namespace {

// Rows of modules, true for ink.
struct Modules {
    int width = 0;
    int rows = 0;
    std::vector<bool> ink;
    std::string text;
    std::string error;

    bool at(int x, int y) const {
        return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

Modules failed(std::string why) {
    Modules m;
    m.error = std::move(why);
    return m;
}

Modules zintModules(int symbology, std::string_view data, int option1 = -1, int option2 = 0,
                    int option3 = 0, int inputMode = DATA_MODE) {
    const std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return failed("out of memory");
    symbol->symbology = symbology;
    symbol->input_mode = inputMode;
    symbol->option_1 = option1;
    symbol->option_2 = option2;
    symbol->option_3 = option3;
    const int status =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
    // zint answers an option it had to override (a size too small for the data) with a
    // warning and a symbol of its own choosing; the printer keeps to what it was told.
    if (status >= ZINT_ERROR || status == ZINT_WARN_INVALID_OPTION)
        return failed(symbol->errtxt);
    Modules m;
    m.width = symbol->width;
    m.rows = symbol->rows;
    m.ink.resize(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.rows));
    // zint keeps each row as bits, the leftmost module in the lowest bit of the first byte.
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.width; ++x)
            m.ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width) +
                  static_cast<std::size_t>(x)] = (symbol->encoded_data[y][x >> 3] >> (x & 7)) & 1;
    m.text = reinterpret_cast<const char*>(symbol->text);
    return m;
}

bool allDigits(std::string_view data) {
    return std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Retail codes: the zint symbology for data without and with the check digit.
Modules retail(Symbology symbology, std::string_view data, std::initializer_list<std::size_t> bare,
               std::size_t withCheck, int zintBare, int zintChecked) {
    const std::string_view name = symbologyInfo(symbology).label;
    const bool isBare = std::find(bare.begin(), bare.end(), data.size()) != bare.end();
    if (!isBare && data.size() != withCheck) {
        std::string lengths;
        for (std::size_t n : bare)
            lengths += std::to_string(n) + " or ";
        return failed(std::string(name) + " takes " + lengths + std::to_string(withCheck) +
                      " digits, not " + std::to_string(data.size()));
    }
    if (!allDigits(data))
        return failed(std::string(name) + " takes digits only");
    return zintModules(isBare ? zintBare : zintChecked, data);
}

// UPC-A data (11 digits, or 12 with the check digit) as UPC-E: the number system and six digits
// by the zero-suppression rules, with the check digit when one was given (it is the same in
// both forms); or, starting with "UPC-E", why it has no UPC-E form.
std::string zeroSuppressed(std::string_view upcA) {
    if (!allDigits(upcA))
        return "UPC-E takes digits only";
    if (upcA[0] != '0' && upcA[0] != '1')
        return "UPC-E: number system " + std::string(1, upcA[0]) + " is not 0 or 1";
    if (upcA.size() == 12) {
        int sum = 0;
        for (std::size_t i = 0; i < 11; ++i)
            sum += (upcA[i] - '0') * (i % 2 == 0 ? 3 : 1);
        if ((10 - sum % 10) % 10 != upcA[11] - '0')
            return "UPC-E: the check digit of UPC-A " + std::string(upcA) + " is wrong";
    }
    const std::string_view maker = upcA.substr(1, 5), item = upcA.substr(6, 5);
    std::string six;
    if (maker.ends_with("00") && maker[2] <= '2' && item.starts_with("00"))
        six = std::string(maker.substr(0, 2)) + std::string(item.substr(2)) + maker[2];
    else if (maker.ends_with("00") && item.starts_with("000"))
        six = std::string(maker.substr(0, 3)) + std::string(item.substr(3)) + '3';
    else if (maker.ends_with("0") && item.starts_with("0000"))
        six = std::string(maker.substr(0, 4)) + item[4] + '4';
    else if (item.starts_with("0000") && item[4] >= '5')
        six = std::string(maker) + item[4];
    else
        return "UPC-E: UPC-A " + std::string(upcA) + " has no zero-suppressed form";
    return upcA[0] + six + std::string(upcA.substr(11));
}

// The characters the printer's CODE128 data stands for, with its codes taken out; the encoder
// has already refused data that is not well formed.
std::string code128Text(std::string_view data) {
    std::string text;
    bool setC = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '{' && i + 1 < data.size()) {
            const char code = data[++i];
            if (code == '{')
                text += '{';
            else if (code >= 'A' && code <= 'C')
                setC = code == 'C';
            continue;
        }
        if (setC) {
            const int pair = static_cast<std::uint8_t>(data[i]);
            text += static_cast<char>('0' + pair / 10);
            text += static_cast<char>('0' + pair % 10);
        } else {
            text += data[i];
        }
    }
    return text;
}

Modules code128(std::string_view data) {
    const Barcode b = encodeBarcode(Symbology::Code128, data);
    if (!b.error.empty())
        return failed(b.error);
    Modules m;
    m.width = static_cast<int>(b.modules.size());
    m.rows = 1;
    m.ink = b.modules;
    m.text = code128Text(data);
    return m;
}

// zint takes GS1 data with each AI in brackets and places FNC1 after the AIs of varying
// length; the printer receives the AIs run together. The data goes in as one field under its
// first two digits: zint then leads it with FNC1 and encodes every character as sent, which is
// what a reader gets back. (An FNC1 between fields of varying length is not placed.)
Modules gs1_128(std::string_view data) {
    if (data.size() < 2 || !allDigits(data.substr(0, 2)))
        return failed("GS1-128 data starts with an application identifier");
    const std::string bracketed =
        "[" + std::string(data.substr(0, 2)) + "]" + std::string(data.substr(2));
    Modules m = zintModules(BARCODE_GS1_128, bracketed, -1, 0, 0, GS1_MODE | GS1NOCHECK_MODE);
    m.text = data;
    return m;
}

Modules barModules(Symbology symbology, std::string_view data) {
    switch (symbology) {
    case Symbology::UpcA:
        return retail(Symbology::UpcA, data, {11}, 12, BARCODE_UPCA, BARCODE_UPCA_CHK);
    case Symbology::UpcE: {
        // 7 digits are the number system (0 or 1) and six digits; 8 add the check digit; 11
        // and 12 are the UPC-A form, printed in its zero-suppressed form.
        if (data.size() != 11 && data.size() != 12)
            return retail(Symbology::UpcE, data, {6, 7}, 8, BARCODE_UPCE, BARCODE_UPCE_CHK);
        const std::string suppressed = zeroSuppressed(data);
        if (!suppressed.starts_with("UPC-E"))
            return retail(Symbology::UpcE, suppressed, {7}, 8, BARCODE_UPCE, BARCODE_UPCE_CHK);
        return failed(suppressed);
    }
    case Symbology::Ean13:
        return retail(Symbology::Ean13, data, {12}, 13, BARCODE_EANX, BARCODE_EANX_CHK);
    case Symbology::Ean8:
        return retail(Symbology::Ean8, data, {7}, 8, BARCODE_EANX, BARCODE_EANX_CHK);
    case Symbology::Code39:
        if (data.size() >= 2 && data.front() == '*' && data.back() == '*')
            data = data.substr(1, data.size() - 2);
        // zint would take small letters as capitals; the printer refuses them.
        if (data.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%+-./") !=
            std::string_view::npos)
            return failed("CODE39 takes digits, capitals, space and $ % + - . / only");
        return zintModules(BARCODE_CODE39, data);
    case Symbology::Itf:
        if (data.empty() || data.size() % 2 != 0 || !allDigits(data))
            return failed("ITF takes an even number of digits");
        return zintModules(BARCODE_C25INTER, data);
    case Symbology::Codabar:
        return zintModules(BARCODE_CODABAR, data);
    case Symbology::Code93:
        return zintModules(BARCODE_CODE93, data);
    case Symbology::Code128:
        return code128(data);
    case Symbology::Gs1_128:
        return gs1_128(data);
    case Symbology::Code128Auto:
        return zintModules(BARCODE_CODE128, data);
    }
    return failed("unknown symbology");
}

// Each module becomes a block of dots.
Image scaled(const Modules& m, int dotsWide, int dotsHigh) {
    Image image(m.width * dotsWide, m.rows * dotsHigh);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y))
                image.fill(x * dotsWide, y * dotsHigh, dotsWide, dotsHigh, kInk);
    return image;
}

// The readable text in one line of cells; bytes the font has no glyph for print as spaces.
Image textLine(const std::string& text, Font font, const Glyphs& glyphs) {
    const CellSize cell = cellSize(font);
    Image line(static_cast<int>(text.size()) * cell.width, cell.height);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x20 || byte >= 0x7F)
            continue;
        const Cell& glyph = glyphs.cell(font, false, byte);
        const int left = static_cast<int>(i) * cell.width;
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x)
                if (glyph.at(x, y))
                    line.at(left + x, y) = kInk;
    }
    return line;
}

DrawnSymbol refused(std::string why) {
    DrawnSymbol s;
    s.error = std::move(why);
    return s;
}

// A few dots of paper between the bars and the text, as the printer leaves.
constexpr int kHriGap = 4;

} // namespace

DrawnSymbol drawBarcode(Symbology symbology, std::string_view data, const BarcodeStyle& style,
                        const Glyphs& glyphs) {
    const std::string name(symbologyInfo(symbology).label);
    if (style.moduleWidth < 1 || style.moduleWidth > 6)
        return refused(name + ": module width " + std::to_string(style.moduleWidth) +
                       " is outside 1 to 6 dots");
    if (style.height < 1 || style.height > 255)
        return refused(name + ": height " + std::to_string(style.height) +
                       " is outside 1 to 255 dots");
    const Modules m = barModules(symbology, data);
    if (!m.error.empty())
        return refused(name + ": " + m.error);
    const Image bars = scaled(m, style.moduleWidth, style.height);
    DrawnSymbol out;
    out.hri = m.text;
    const bool above = style.hri == HriPosition::Above || style.hri == HriPosition::Both;
    const bool below = style.hri == HriPosition::Below || style.hri == HriPosition::Both;
    if (!above && !below) {
        out.image = bars;
        return out;
    }
    const Image text = textLine(m.text, style.hriFont, glyphs);
    const int width = std::max(bars.width, text.width);
    const int textRows = text.height + kHriGap;
    out.image = Image(width, bars.height + (above ? textRows : 0) + (below ? textRows : 0));
    const int barsTop = above ? textRows : 0;
    out.image.paste(bars, (width - bars.width) / 2, barsTop);
    if (above)
        out.image.paste(text, (width - text.width) / 2, 0);
    if (below)
        out.image.paste(text, (width - text.width) / 2, barsTop + bars.height + kHriGap);
    return out;
}

DrawnSymbol drawPdf417(std::string_view data, const Pdf417Options& o) {
    const auto outside = [](int v, int lo, int hi) { return v < lo || v > hi; };
    if ((o.columns != 0 && outside(o.columns, 1, 30)) || (o.rows != 0 && outside(o.rows, 3, 90)))
        return refused("PDF417: " + std::to_string(o.columns) + " columns and " +
                       std::to_string(o.rows) + " rows are outside 1-30 and 3-90");
    if (outside(o.moduleWidth, 2, 8) || outside(o.rowHeight, 2, 8))
        return refused("PDF417: module width " + std::to_string(o.moduleWidth) +
                       " and row height " + std::to_string(o.rowHeight) + " are outside 2 to 8");
    if (outside(o.errorLevel, 0, 8))
        return refused("PDF417: error correction level " + std::to_string(o.errorLevel) +
                       " is outside 0 to 8");
    if (data.empty())
        return refused("PDF417: no data");
    const Modules m = zintModules(o.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, data,
                                  o.errorLevel, o.columns, o.rows);
    if (!m.error.empty())
        return refused("PDF417: " + m.error);
    DrawnSymbol out;
    out.image = scaled(m, o.moduleWidth, o.moduleWidth * o.rowHeight);
    return out;
}

DrawnSymbol drawDataMatrix(std::string_view data, const DataMatrixOptions& o) {
    if (o.moduleSize < 2 || o.moduleSize > 16)
        return refused("Data Matrix: module size " + std::to_string(o.moduleSize) +
                       " is outside 2 to 16 dots");
    if (data.empty())
        return refused("Data Matrix: no data");
    // The ECC200 sizes (rows, columns) in zint's numbering from 1, smallest first within the
    // squares and within the rectangles.
    struct Size {
        int rows, columns;
    };
    static constexpr Size kSizes[] = {
        {10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18},   {20, 20},   {22, 22},   {24, 24},
        {26, 26}, {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},
        {72, 72}, {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
        {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36},   {16, 48}};
    constexpr int kFirstRectangle = 25;
    // The first size of the right shape and dimensions that holds the data.
    Modules m =
        failed("no ECC200 " + std::string(o.rectangular ? "rectangle" : "square") + " has " +
               std::to_string(o.rows) + " rows and " + std::to_string(o.columns) + " columns");
    for (int index = 1; index <= static_cast<int>(std::size(kSizes)); ++index) {
        const Size& size = kSizes[index - 1];
        if ((index >= kFirstRectangle) != o.rectangular ||
            (o.columns != 0 && size.columns != o.columns) || (o.rows != 0 && size.rows != o.rows))
            continue;
        m = zintModules(BARCODE_DATAMATRIX, data, -1, index);
        if (m.error.empty())
            break;
    }
    if (!m.error.empty())
        return refused("Data Matrix: " + m.error);
    DrawnSymbol out;
    out.image = scaled(m, o.moduleSize, o.moduleSize);
    return out;
}

} // namespace vq371::emu
