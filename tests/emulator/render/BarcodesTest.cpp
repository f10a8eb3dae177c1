// Barcodes, PDF417 and Data Matrix as the printer draws them, read back by ZXing-C++ to exactly
// the data given (with the check digits the printer adds), at the sizes asked for.
#include <gtest/gtest.h>

#include "RenderSupport.h"
#include "SymbolReader.h"
#include "emulator/render/Barcodes.h"

namespace vq371::test {
namespace {

using emu::BarcodeStyle;
using emu::DrawnSymbol;
using emu::HriPosition;

// One row of the symbology table: the data as sent to drawBarcode, what a scanner must read back
// from the drawing, and the readable text drawBarcode must report. The read-back holds the format
// name, the decoded text and the AIM symbology identifier, such as "]E0" for EAN and UPC.
struct BarCase {
    const char* name;
    Symbology symbology;
    std::string data;
    ReadBack read;
    // This may differ from data: UpcAComputed sends 11 digits and expects 12 with the check digit
    // 2 added, and Code39EveryKind expects the asterisks around its text.
    std::string hri;
    int modules; // from the first bar to the last; 0 where the symbology has no fixed count
};

// GoogleTest calls this overload to print a parameter in failure messages. Printing only the name
// keeps binary data such as Code 128 set C bytes out of the output.
void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class Barcodes : public ::testing::TestWithParam<BarCase> {};

// Each module width 1, 2 and 3 is drawn at 60 dots high with the style's other defaults. The image
// and its ink box must both be exactly 60 high, so no text rows are added and every bar runs the
// full height.
TEST_P(Barcodes, ReadBackExactlyAsGivenAtEveryModuleWidth) {
    const BarCase& c = GetParam();
    for (int width : {1, 2, 3}) {
        BarcodeStyle style;
        style.moduleWidth = width;
        style.height = 60;
        const DrawnSymbol s = emu::drawBarcode(c.symbology, c.data, style, glyphs());
        ASSERT_EQ(s.error, "");
        EXPECT_EQ(s.hri, c.hri);
        EXPECT_EQ(s.image.height, 60);
        const Box box = inkBox(s.image);
        EXPECT_EQ(box.height(), 60);
        // Symbologies whose length depends on the data carry 0 and skip this. For the fixed ones
        // the ink spans modules times width, e.g. EAN-8 at width 3 is 67 × 3 = 201 dots.
        if (c.modules) {
            EXPECT_EQ(box.width(), c.modules * width);
        }
        // One dot per module is below what a scanner resolves; a printer allows it all the same.
        if (width > 1) {
            // Only widths 2 and 3 are scanned. Each must give exactly one symbol, equal to the
            // expected read-back.
            EXPECT_EQ(readEverySymbol(s.image), std::vector<ReadBack>{c.read}) << width;
        }
    }
}

// The names become test names, so each must be unique and made only of letters, digits and
// underscores. Short UPC-E forms are read back in full: "123456" comes back as "01234565", with
// number system 0 in front and the check digit 5 at the end.
const BarCase kBars[] = {
    {"UpcAComputed",
     Symbology::UpcA,
     "03600029145",
     {"UPC-A", "036000291452", "]E0"},
     "036000291452",
     95},
    {"UpcAGiven",
     Symbology::UpcA,
     "123456789012",
     {"UPC-A", "123456789012", "]E0"},
     "123456789012",
     95},
    {"UpcESix", Symbology::UpcE, "123456", {"UPC-E", "01234565", "]E0"}, "01234565", 51},
    {"UpcESeven", Symbology::UpcE, "0123456", {"UPC-E", "01234565", "]E0"}, "01234565", 51},
    {"UpcEGiven", Symbology::UpcE, "01234565", {"UPC-E", "01234565", "]E0"}, "01234565", 51},
    // The UPC-A form, zero-suppressed by each of the four rules.
    {"UpcEFromUpcAItemFive",
     Symbology::UpcE,
     "01234500006",
     {"UPC-E", "01234565", "]E0"},
     "01234565",
     51},
    {"UpcEFromUpcAWithCheck",
     Symbology::UpcE,
     "012345000065",
     {"UPC-E", "01234565", "]E0"},
     "01234565",
     51},
    {"UpcEFromUpcAMakerX00",
     Symbology::UpcE,
     "04210000526",
     {"UPC-E", "04252614", "]E0"},
     "04252614",
     51},
    {"UpcEFromUpcAMaker00",
     Symbology::UpcE,
     "01230000045",
     {"UPC-E", "01234531", "]E0"},
     "01234531",
     51},
    {"UpcEFromUpcAMaker0",
     Symbology::UpcE,
     "012340000053",
     {"UPC-E", "01234543", "]E0"},
     "01234543",
     51},
    {"Ean13Computed",
     Symbology::Ean13,
     "400638133393",
     {"EAN-13", "4006381333931", "]E0"},
     "4006381333931",
     95},
    {"Ean13Given",
     Symbology::Ean13,
     "7891234567895",
     {"EAN-13", "7891234567895", "]E0"},
     "7891234567895",
     95},
    {"Ean8Computed", Symbology::Ean8, "9638507", {"EAN-8", "96385074", "]E4"}, "96385074", 67},
    {"Ean8Given", Symbology::Ean8, "96385074", {"EAN-8", "96385074", "]E4"}, "96385074", 67},
    {"Code39EveryKind",
     Symbology::Code39,
     "CODE 39-$/+%.",
     {"Code39", "CODE 39-$/+%.", "]A0"},
     "*CODE 39-$/+%.*",
     0},
    {"Code39StartStopSent",
     Symbology::Code39,
     "*ABC123*",
     {"Code39", "ABC123", "]A0"},
     "*ABC123*",
     0},
    {"ItfTen", Symbology::Itf, "1234567890", {"ITF", "1234567890", "]I0"}, "1234567890", 0},
    {"ItfFourteen",
     Symbology::Itf,
     "00012345678905",
     {"ITF", "00012345678905", "]I1"},
     "00012345678905",
     0},
    {"Codabar", Symbology::Codabar, "A40156B", {"Codabar", "A40156B", "]F0"}, "A40156B", 0},
    {"CodabarSymbols",
     Symbology::Codabar,
     "C12-$:/.+D",
     {"Codabar", "C12-$:/.+D", "]F0"},
     "C12-$:/.+D",
     0},
    {"Code93FullAscii",
     Symbology::Code93,
     "Code 93, a-z!",
     {"Code93", "Code 93, a-z!", "]G0"},
     "Code 93, a-z!",
     0},
    {"Code128Sets",
     Symbology::Code128,
     std::string("{BNo. {C\x0c\x22", 10),
     {"Code128", "No. 1234", "]C0"},
     "No. 1234",
     0},
    {"Code128Brace", Symbology::Code128, "{Ba{{b", {"Code128", "a{b", "]C0"}, "a{b", 0},
    // FNC1 first makes GS1-128; a later FNC1 ends a field of varying length.
    {"Gs1_128",
     Symbology::Code128,
     std::string("{C{1\x01\x0c\x22\x38\x4e\x5a\x0c\x1f{B10ABC{121XYZ"),
     {"Code128",
      "0112345678901231"
      "10ABC\x1d"
      "21XYZ",
      "]C1"},
     "011234567890123110ABC21XYZ",
     0},
    {"Gs1_128Counted",
     Symbology::Gs1_128,
     "01095011015300031725010110ABC123",
     {"Code128", "01095011015300031725010110ABC123", "]C1"},
     "01095011015300031725010110ABC123",
     0},
    {"Code128Auto",
     Symbology::Code128Auto,
     "Pedido 123456 / caixa 7",
     {"Code128", "Pedido 123456 / caixa 7", "]C0"},
     "Pedido 123456 / caixa 7",
     0},
};

// The name generator labels each instance by its row name, e.g.
// EverySymbology/Barcodes.ReadBackExactlyAsGivenAtEveryModuleWidth/UpcAComputed.
INSTANTIATE_TEST_SUITE_P(EverySymbology, Barcodes, ::testing::ValuesIn(kBars),
                         [](const auto& p) { return std::string(p.param.name); });

// symbologyByNumber accepts the same symbology under a low number and a high one: both 0 and 65
// give UPC-A. The high range runs past Code 93 at 72 to Code 128 at 73, GS1-128 at 74 and
// automatic Code 128 at 79.
TEST(BarcodeNumbers, BothFormsOfGsKName) {
    EXPECT_EQ(vq371::symbologyByNumber(0), Symbology::UpcA);
    EXPECT_EQ(vq371::symbologyByNumber(6), Symbology::Codabar);
    EXPECT_EQ(vq371::symbologyByNumber(65), Symbology::UpcA);
    EXPECT_EQ(vq371::symbologyByNumber(72), Symbology::Code93);
    EXPECT_EQ(vq371::symbologyByNumber(73), Symbology::Code128);
    EXPECT_EQ(vq371::symbologyByNumber(74), Symbology::Gs1_128);
    EXPECT_EQ(vq371::symbologyByNumber(79), Symbology::Code128Auto);
    // These are numbers just past each accepted range plus 75 and 78, the ends of the gap below
    // 79. Each must give an empty result.
    for (int m : {7, 64, 75, 78, 80, 255})
        EXPECT_FALSE(vq371::symbologyByNumber(static_cast<std::uint8_t>(m))) << m;
}

// The readable text above, below or on both sides, in either font: the bars keep their height
// and still read, and each line of text takes a cell's height.
struct HriCase {
    // Where drawBarcode puts the readable text relative to the bars.
    HriPosition position;
    emu::Font font;
    // The number of text lines expected: 0 for none, 2 for both sides, otherwise 1.
    int lines;
};

void PrintTo(const HriCase& c, std::ostream* os) {
    *os << "position " << int(c.position) << " font " << int(c.font);
}

class ReadableText : public ::testing::TestWithParam<HriCase> {};

// The same EAN-13 symbol is drawn at module width 2 and 50 dots high with only the text placement
// and font varied. It must still scan as the 13-digit number with its check digit.
TEST_P(ReadableText, TakesItsLinesAndLeavesTheBarsReadable) {
    const HriCase& c = GetParam();
    BarcodeStyle style;
    style.moduleWidth = 2;
    style.height = 50;
    style.hri = c.position;
    style.hriFont = c.font;
    const DrawnSymbol s = emu::drawBarcode(Symbology::Ean13, "400638133393", style, glyphs());
    ASSERT_EQ(s.error, "");
    const int cell = emu::cellSize(c.font).height;
    // Each text line takes its font's cell height plus a 4-dot gap. With text on both sides the
    // image is therefore 50 + 2 × (cell + 4) dots high.
    const int line = cell + 4;
    ASSERT_EQ(s.image.height, 50 + c.lines * line);
    EXPECT_EQ(readEverySymbol(s.image),
              (std::vector<ReadBack>{{"EAN-13", "4006381333931", "]E0"}}));
    // With text above, the bars start one text line down; otherwise they start at the top row.
    const int barsTop =
        c.position == HriPosition::Above || c.position == HriPosition::Both ? line : 0;
    // Bars fill their rows from the first bar; text rows have ink but far less.
    EXPECT_EQ(count(s.image, emu::kInk, 0, barsTop, 2, 50), 100);
    if (barsTop) {
        // The top strip, one cell high, must hold more than 130 inked dots, which shows text was
        // drawn there and not left blank.
        EXPECT_GT(countInk(s.image.crop(0, 0, s.image.width, cell)), 13 * 10);
    }
    if (c.position == HriPosition::Below || c.position == HriPosition::Both) {
        // The lower text starts below the bars and the 4-dot gap that belongs to the line.
        EXPECT_GT(countInk(s.image.crop(0, barsTop + 50 + 4, s.image.width, cell)), 13 * 10);
    }
}

// Each placement appears once, and the two fonts alternate so both are checked with text.
INSTANTIATE_TEST_SUITE_P(Positions, ReadableText,
                         ::testing::Values(HriCase{HriPosition::None, emu::Font::A, 0},
                                           HriCase{HriPosition::Above, emu::Font::A, 1},
                                           HriCase{HriPosition::Below, emu::Font::B, 1},
                                           HriCase{HriPosition::Both, emu::Font::B, 2}));

// Data the printer refuses: nothing drawn, and the reason named.
struct Refusal {
    const char* name;
    Symbology symbology;
    std::string data;
    int moduleWidth;
    std::string error;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class RefusedBarcodes : public ::testing::TestWithParam<Refusal> {};

// Only a fragment of the error is required. Rows like "EAN-13: " pin the prefix and leave the rest
// of the wording free. A width of 0 means no image was produced.
TEST_P(RefusedBarcodes, DrawNothingAndSayWhy) {
    const Refusal& c = GetParam();
    BarcodeStyle style;
    style.moduleWidth = c.moduleWidth;
    const DrawnSymbol s = emu::drawBarcode(c.symbology, c.data, style, glyphs());
    EXPECT_NE(s.error.find(c.error), std::string::npos) << s.error;
    EXPECT_EQ(s.image.width, 0);
}

// Module width 2 is valid, so each row fails on its data alone. The last two rows send valid EAN-8
// data with widths just outside 1 to 6.
const Refusal kRefusals[] = {
    {"Ean13WrongCheckDigit", Symbology::Ean13, "4006381333932", 2, "EAN-13: "},
    {"Ean13TooShort", Symbology::Ean13, "40063", 2, "EAN-13 takes 12 or 13 digits, not 5"},
    {"Ean8Letters", Symbology::Ean8, "96385O7", 2, "EAN-8 takes digits only"},
    {"UpcAWrongCheckDigit", Symbology::UpcA, "036000291453", 2, "UPC-A: "},
    {"UpcENineDigits", Symbology::UpcE, "012345000", 2, "UPC-E takes 6 or 7 or 8 digits, not 9"},
    {"UpcEUpcANotSuppressible", Symbology::UpcE, "01234567890", 2,
     "UPC-E: UPC-A 01234567890 has no zero-suppressed form"},
    {"UpcEUpcANumberSystemTwo", Symbology::UpcE, "21234500006", 2,
     "UPC-E: number system 2 is not 0 or 1"},
    {"UpcEUpcAWrongCheckDigit", Symbology::UpcE, "012345000066", 2,
     "UPC-E: the check digit of UPC-A 012345000066 is wrong"},
    {"ItfOdd", Symbology::Itf, "12345", 2, "ITF takes an even number of digits"},
    {"Code39Lowercase", Symbology::Code39, "abc", 2, "CODE39 takes digits, capitals"},
    {"CodabarWithoutStart", Symbology::Codabar, "40156", 2, "CODABAR: "},
    {"Code128WithoutSet", Symbology::Code128, "ABCD", 2, "must start with {A, {B or {C"},
    {"Gs1_128WithoutAi", Symbology::Gs1_128, "AB123", 2, "starts with an application identifier"},
    {"ModuleTooWide", Symbology::Ean8, "9638507", 7, "module width 7 is outside 1 to 6"},
    {"ModuleZero", Symbology::Ean8, "9638507", 0, "module width 0 is outside 1 to 6"},
};

INSTANTIATE_TEST_SUITE_P(Data, RefusedBarcodes, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// PDF417: the columns, rows, module width, row height and level asked for.
struct Pdf417Case {
    const char* name;
    emu::Pdf417Options options;
    int columns; // data columns expected, 0 where the encoder chooses
    int rows;
};

void PrintTo(const Pdf417Case& c, std::ostream* os) {
    *os << c.name;
}

class Pdf417 : public ::testing::TestWithParam<Pdf417Case> {};

const std::string kPdfData = "NFC-e 35260112345678000195650010000012341000012345|R$ 45,90";

// The PDF417 symbol must scan back to the whole text and have a size built from whole rows and
// modules. Row height counts modules, so a row is moduleWidth × rowHeight dots high.
TEST_P(Pdf417, ReadsBackInTheShapeAskedFor) {
    const Pdf417Case& c = GetParam();
    const emu::Pdf417Options& o = c.options;
    const DrawnSymbol s = emu::drawPdf417(kPdfData, o);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(readEverySymbol(s.image), (std::vector<ReadBack>{{"PDF417", kPdfData, "]L2"}}));
    const int rowDots = o.moduleWidth * o.rowHeight;
    ASSERT_EQ(s.image.height % rowDots, 0);
    ASSERT_EQ(s.image.width % o.moduleWidth, 0);
    if (c.rows) {
        EXPECT_EQ(s.image.height / rowDots, c.rows);
    }
    // With 4 data columns untruncated, 4 × 17 + 69 = 137 modules, or 274 dots at module width 2.
    // Truncated, the same symbol is 4 × 17 + 35 = 103 modules.
    if (c.columns) {
        // Start, left and right row indicators, stop: 17 modules each, the stop one more.
        const int bars = o.truncated ? 17 + 17 + 1 : 17 * 4 + 1;
        EXPECT_EQ(s.image.width / o.moduleWidth, 17 * c.columns + bars);
    }
}

// The fields are given by position: columns, rows, module width, row height, error correction
// level, and truncated.
emu::Pdf417Options pdf(int columns, int rows, int module, int rowHeight, int level,
                       bool truncated = false) {
    return {columns, rows, module, rowHeight, level, truncated};
}

// A column or row count of 0 leaves that dimension to the encoder, and the test then skips its
// check; "Defaults" checks only the read-back.
const Pdf417Case kPdf[] = {
    {"Defaults", {}, 0, 0},
    {"FourColumns", pdf(4, 0, 2, 3, 1), 4, 0},
    {"TwentyRows", pdf(0, 20, 2, 3, 1), 0, 20},
    {"ColumnsAndRows", pdf(5, 12, 3, 2, 2), 5, 12},
    {"WideModulesTallRows", pdf(3, 0, 4, 5, 1), 3, 0},
    {"LevelEight", pdf(6, 0, 2, 3, 8), 6, 0},
    {"LevelZero", pdf(2, 0, 2, 3, 0), 2, 0},
    {"Truncated", pdf(4, 0, 2, 3, 1, true), 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Options, Pdf417, ::testing::ValuesIn(kPdf),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pdf417Data, BinaryBytesPassWhole) {
    // The length is passed explicitly because the data holds a nul byte that would otherwise end
    // the string. High bytes must also come back unchanged.
    const std::string data("A\x00\xff\x80\xe7\xe3o\x1d\n", 9);
    const DrawnSymbol s = emu::drawPdf417(data, pdf(4, 0, 2, 3, 2));
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(readEverySymbol(s.image), (std::vector<ReadBack>{{"PDF417", data, "]L2"}}));
}

// From the messages, module width and row height each must lie in 2 to 8, the level in 0 to 8, and
// the data must not be empty. The last two rows overflow the symbol: 400 bytes in 1 column by 3
// rows, and 3000 bytes at level 8.
TEST(Pdf417Data, RefusesOptionsOutsideTheirRangesAndTooMuchData) {
    const struct {
        emu::Pdf417Options options;
        std::string data;
        std::string error;
    } cases[] = {
        {pdf(31, 0, 2, 3, 1), "x", "31 columns and 0 rows are outside"},
        {pdf(0, 2, 2, 3, 1), "x", "0 columns and 2 rows are outside"},
        {pdf(0, 0, 1, 3, 1), "x", "module width 1 and row height 3 are outside 2 to 8"},
        {pdf(0, 0, 2, 9, 1), "x", "module width 2 and row height 9 are outside 2 to 8"},
        {pdf(0, 0, 2, 3, 9), "x", "error correction level 9 is outside 0 to 8"},
        {pdf(0, 0, 2, 3, 1), "", "no data"},
        {pdf(1, 3, 2, 3, 1), std::string(400, 'x'), "PDF417: "},
        {pdf(0, 0, 2, 3, 8), std::string(3000, '\x01'), "PDF417: "},
    };
    for (const auto& c : cases) {
        const DrawnSymbol s = emu::drawPdf417(c.data, c.options);
        EXPECT_NE(s.error.find(c.error), std::string::npos) << s.error;
        EXPECT_EQ(s.image.width, 0);
    }
}

TEST(DataMatrix, ReadsBackSquareWithTheModuleSizeAskedFor) {
    // The length 25 is given so the two bytes above 0x7F are kept as raw bytes in the string.
    const std::string data("Data Matrix 0123456789 \xe7\xe3", 25);
    for (int module : {2, 3, 5}) {
        // The options are module size, the rectangle flag, then columns and rows in modules, where
        // 0 lets the encoder choose the size.
        const DrawnSymbol s = emu::drawDataMatrix(data, {module, false, 0, 0});
        ASSERT_EQ(s.error, "");
        EXPECT_EQ(readEverySymbol(s.image), (std::vector<ReadBack>{{"DataMatrix", data, "]d1"}}));
        EXPECT_EQ(s.image.width, s.image.height);
        EXPECT_EQ(s.image.width % module, 0);
        // An ECC200 symbol has an even number of modules a side, framed by its finder.
        EXPECT_EQ(s.image.width / module % 2, 0);
        // The ink spans the full width, so the image has no quiet zone and the finder pattern lies
        // on both edges.
        EXPECT_EQ(inkBox(s.image).width(), s.image.width);
    }
}

// Sizes asked for: the symbol has exactly those modules, or is refused when the data does not
// fit or no ECC200 symbol has them.
struct MatrixSize {
    const char* name;
    emu::DataMatrixOptions options;
    std::string data;
    int rows; // modules; 0 where it must be refused
    int columns;
};

void PrintTo(const MatrixSize& c, std::ostream* os) {
    *os << c.name;
}

class DataMatrixSizes : public ::testing::TestWithParam<MatrixSize> {};

// A size of 0 rows marks a row that must be refused. Otherwise the image is exactly modules ×
// module size, e.g. 16 × 48 at size 3 is 48 dots high and 144 wide.
TEST_P(DataMatrixSizes, HaveTheModulesAskedFor) {
    const MatrixSize& c = GetParam();
    const DrawnSymbol s = emu::drawDataMatrix(c.data, c.options);
    if (c.rows == 0) {
        EXPECT_NE(s.error, "");
        EXPECT_EQ(s.image.width, 0);
        return;
    }
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(readEverySymbol(s.image), (std::vector<ReadBack>{{"DataMatrix", c.data, "]d1"}}));
    EXPECT_EQ(s.image.height, c.rows * c.options.moduleSize);
    EXPECT_EQ(s.image.width, c.columns * c.options.moduleSize);
}

// The refused rows cover three cases. 13 is not an ECC200 square size. A 24 × 24 size is asked
// with the rectangle flag set. A 10 × 10 square is too small for the 19 characters given.
const MatrixSize kMatrixSizes[] = {
    {"SmallestSquare", {3, false, 0, 0}, "RECT 12345", 14, 14},
    {"SmallestRectangle", {3, true, 0, 0}, "RECT 12345", 8, 32},
    {"SquareOf24", {3, false, 24, 0}, "RECT 12345", 24, 24},
    {"SquareByRows", {2, false, 0, 32}, "RECT 12345", 32, 32},
    {"Rectangle16x48", {3, true, 48, 16}, "RECT 12345", 16, 48},
    {"RectangleOfTwelveRows", {3, true, 0, 12}, "RECT 12345", 12, 26},
    {"NoSuchSquare", {3, false, 13, 0}, "RECT 12345", 0, 0},
    {"SquareShapedRectangle", {3, true, 24, 24}, "RECT 12345", 0, 0},
    {"DataTooLongForTheSize", {3, false, 10, 10}, "RECT 12345 and more", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Sizes, DataMatrixSizes, ::testing::ValuesIn(kMatrixSizes),
                         [](const auto& p) { return std::string(p.param.name); });

// Module sizes must lie in 2 to 16, and empty data is refused. 4000 bytes of 0xFF overflow even
// the largest symbol, and the encoder's error comes back under the "Data Matrix: " prefix with no
// image.
TEST(DataMatrix, RefusesModuleSizesAndDataItCannotTake) {
    EXPECT_NE(
        emu::drawDataMatrix("x", {1, false, 0, 0}).error.find("module size 1 is outside 2 to 16"),
        std::string::npos);
    EXPECT_NE(emu::drawDataMatrix("x", {17, false, 0, 0}).error.find("module size 17"),
              std::string::npos);
    EXPECT_NE(emu::drawDataMatrix("", {3, false, 0, 0}).error.find("no data"), std::string::npos);
    const DrawnSymbol tooLong = emu::drawDataMatrix(std::string(4000, '\xff'), {3, false, 0, 0});
    EXPECT_NE(tooLong.error.find("Data Matrix: "), std::string::npos) << tooLong.error;
    EXPECT_EQ(tooLong.image.width, 0);
}

} // namespace
} // namespace vq371::test
