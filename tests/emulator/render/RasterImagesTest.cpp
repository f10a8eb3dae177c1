// The bit image commands: small hand-made patterns drawn dot for dot in every mode, and the
// declared sizes the printer refuses before it keeps anything.
#include <gtest/gtest.h>

#include <functional>

#include "emulator/render/RasterImages.h"

namespace vq371::test {
namespace {

using emu::BitImage;
using emu::ImageLimits;

// The image as rows of '#' (ink) and '.' (paper).
std::vector<std::string> picture(const emu::Image& image) {
    // One string per row, '#' where the dot equals kInk and '.' otherwise, so a failure shows the
    // whole image.
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x)
            row += image.at(x, y) == emu::kInk ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> repeat(const std::string& row, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), row);
}

// Takes the left vector by value and appends the right, so repeat(...) + repeat(...) builds a
// picture top to bottom.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each value is cast to char, so only its low byte is kept.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The default limits. The refusal cases below expect them to be 576 dots wide and 2400 dots high.
const ImageLimits kPaper80;

// The header is a function, so each case's header is parsed when its test runs rather than while
// the table is built.
struct DrawCase {
    const char* name;
    std::function<BitImage()> header;
    std::string data;
    std::vector<std::string> dots;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class BitImages : public ::testing::TestWithParam<DrawCase> {};

TEST_P(BitImages, DrawDotForDot) {
    const DrawCase& c = GetParam();
    const BitImage image = c.header();
    ASSERT_EQ(image.error, "");
    // The header must declare exactly as many data bytes as the case supplies before the dots are
    // compared.
    ASSERT_EQ(image.dataBytes, c.data.size());
    EXPECT_EQ(picture(emu::drawBitImage(image, c.data)), c.dots);
}

// Mode, then x and y as little-endian words. x counts bytes a row, so raster(0, 73, 1) declares
// 584 dots.
BitImage raster(int m, int x, int y, const ImageLimits& limits = kPaper80) {
    return emu::rasterHeader(bytes({m, x & 0xff, x >> 8, y & 0xff, y >> 8}), limits);
}

BitImage columns(int m, int n, const ImageLimits& limits = kPaper80) {
    return emu::columnImageHeader(bytes({m, n & 0xff, n >> 8}), limits);
}

BitImage graphics(int x, int y, int bx = 1, int by = 1, int tone = 48, int colour = 49,
                  std::size_t length = 0, const ImageLimits& limits = kPaper80) {
    // Bytes a row are the width rounded up to whole bytes. For graphics(10, 2) that is (10 + 7) /
    // 8 = 2 bytes times 2 rows = 4 data bytes, as in GraphicsPaddedRows.
    const std::size_t data = static_cast<std::size_t>((x + 7) / 8) * static_cast<std::size_t>(y);
    // The declared length defaults to 10 more than the data. GraphicsLengthDisagrees passes 10 + 5
    // for a 16 by 2 image to declare 5 bytes where 4 belong.
    return emu::graphicsHeader(bytes({tone, bx, by, colour, x & 0xff, x >> 8, y & 0xff, y >> 8}),
                               length ? length : 10 + data, limits);
}

// Single-byte x and y. The refusals expect 8 * x * y data bytes for them.
BitImage downloaded(int x, int y) {
    return emu::downloadedImageHeader(bytes({x, y}));
}

// Column bytes of a downloaded image 1 byte wide and 1 high: a diagonal from the top left.
const std::string kDiagonal = bytes({0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01});
const std::vector<std::string> kDiagonalDots = {"#.......", ".#......", "..#.....", "...#....",
                                                "....#...", ".....#..", "......#.", ".......#"};

// Each byte's high bit is the leftmost or topmost dot. In RasterNormal, 0x81 draws "#......#" and
// 0x3c draws "..####.."; in RasterQuadruple, 0xc0 becomes two dots, each two wide and two high.
const DrawCase kDraws[] = {
    {"RasterNormal", [] { return raster(0, 1, 2); }, bytes({0x81, 0x3c}), {"#......#", "..####.."}},
    {"RasterTwoBytesARow",
     [] { return raster(48, 2, 1); },
     bytes({0x80, 0x01}),
     {"#..............#"}},
    {"RasterDoubleWidth",
     [] { return raster(1, 1, 2); },
     bytes({0x81, 0x3c}),
     {"##............##", "....########...."}},
    {"RasterDoubleHeight",
     [] { return raster(50, 1, 2); },
     bytes({0x81, 0x3c}),
     {"#......#", "#......#", "..####..", "..####.."}},
    {"RasterQuadruple",
     [] { return raster(3, 1, 1); },
     bytes({0xc0}),
     {"####............", "####............"}},
    // 8-dot columns: each dot three rows high; single density also two dots wide.
    {"Columns8Single", [] { return columns(0, 1); }, bytes({0x80}),
     repeat("##", 3) + repeat("..", 21)},
    {"Columns8Double", [] { return columns(1, 2); }, bytes({0x01, 0x80}),
     repeat(".#", 3) + repeat("..", 18) + repeat("#.", 3)},
    {"Columns24Single", [] { return columns(32, 1); }, bytes({0x00, 0x80, 0x00}),
     repeat("..", 8) + repeat("##", 1) + repeat("..", 15)},
    {"Columns24Double", [] { return columns(33, 2); }, bytes({0x80, 0x00, 0x01, 0xff, 0x00, 0x00}),
     repeat("##", 1) + repeat(".#", 7) + repeat("..", 15) + repeat("#.", 1)},
    {"DownloadedOneByOne", [] { return downloaded(1, 1); }, kDiagonal, kDiagonalDots},
    // Two bytes a column: the first column's second byte holds its lower eight dots, the last
    // column's first byte its upper eight.
    {"DownloadedTwoHigh", [] { return downloaded(1, 2); },
     bytes({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00}),
     repeat(".......#", 1) + repeat("........", 14) + repeat("#.......", 1)},
    {"DownloadedPrintedQuadruple",
     [] { return emu::downloadedImagePrint(downloaded(1, 1), 51, kPaper80); }, kDiagonal,
     [] {
         // Mode 51's expected picture: each dot of the diagonal doubled across and each row
         // written twice, 16 by 16.
         std::vector<std::string> rows;
         for (const std::string& r : kDiagonalDots) {
             std::string wide;
             for (char c : r)
                 wide += std::string(2, c);
             rows.push_back(wide);
             rows.push_back(wide);
         }
         return rows;
     }()},
    // Ten dots a row in two bytes: the six bits past the width are padding and never print.
    {"GraphicsPaddedRows",
     [] { return graphics(10, 2); },
     bytes({0xff, 0xff, 0x80, 0x40}),
     {"##########", "#........#"}},
    {"GraphicsEnlarged", [] { return graphics(3, 1, 2, 2); }, bytes({0xa0}), {"##..##", "##..##"}},
    {"GraphicsWideOnly",
     [] { return graphics(2, 2, 2, 1, 48, 52); },
     bytes({0x40, 0x80}),
     {"..##", "##.."}},
};

// Cases are named after their name field, so a failing mode is reported by name.
INSTANTIATE_TEST_SUITE_P(EveryMode, BitImages, ::testing::ValuesIn(kDraws),
                         [](const auto& p) { return std::string(p.param.name); });

// Headers the printer refuses: the reason, and the data it still takes past the header so the
// stream stays in step. Nothing is allocated for them: drawing one throws.
struct Refusal {
    const char* name;
    std::function<BitImage()> header;
    std::string error;
    std::size_t dataBytes;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class RefusedImages : public ::testing::TestWithParam<Refusal> {};

// A refused header still reports the data bytes it declares, so a caller can skip past them.
TEST_P(RefusedImages, SayWhyAndStillCountTheirData) {
    const Refusal& c = GetParam();
    const BitImage image = c.header();
    EXPECT_NE(image.error.find(c.error), std::string::npos) << image.error;
    EXPECT_EQ(image.dataBytes, c.dataBytes);
    // The data is capped at 64 bytes so that declared sizes like 0xffff * 0xffff never allocate.
    // Drawing a refused header must throw at any length.
    EXPECT_THROW(emu::drawBitImage(image, std::string(std::min<std::size_t>(c.dataBytes, 64), 'x')),
                 std::invalid_argument);
}

// The narrow paper's limits: 384 dots wide and 2400 dots high.
const ImageLimits kPaper58{384, 2400};

// Worked widths: 73 bytes * 8 = 584 > 576; mode 1 doubles 37 * 8 to 592 while its data stays 37 *
// 2 = 74; GS / mode 1 doubles 40 * 8 to 640 with 8 * 40 = 320 data bytes.
const Refusal kRefusals[] = {
    {"RasterWiderThanPaper", [] { return raster(0, 73, 1); },
     "GS v 0: 584 dots wide, wider than the 576-dot paper", 73},
    {"RasterDoubleWidthPastPaper", [] { return raster(1, 37, 2); }, "592 dots wide", 74},
    {"RasterWiderThanNarrowPaper", [] { return raster(0, 49, 1, kPaper58); },
     "392 dots wide, wider than the 384-dot paper", 49},
    {"RasterTooHigh", [] { return raster(0, 1, 2401); }, "2401 dots high, more than the 2400",
     2401},
    {"RasterDoubleHeightTooHigh", [] { return raster(2, 1, 1201); }, "2402 dots high", 1201},
    {"RasterLargestHeader", [] { return raster(0, 0xffff, 0xffff); }, "wider than",
     std::size_t{0xffff} * 0xffff},
    {"RasterUnknownMode", [] { return raster(4, 1, 1); }, "mode 4 is none of", 1},
    {"RasterNoDots", [] { return raster(0, 0, 5); }, "an image of no dots", 0},
    {"ColumnsUnknownModeDeclaresNoData", [] { return columns(2, 10); }, "mode 2 is none of", 0},
    {"ColumnsSingleDensityPastPaper", [] { return columns(0, 289); }, "578 dots wide", 289},
    {"Columns24PastPaper", [] { return columns(33, 577); }, "577 dots wide", std::size_t{3} * 577},
    {"DownloadedTooHigh", [] { return downloaded(1, 49); }, "y at most 48", std::size_t{8} * 49},
    {"DownloadedTooMuch", [] { return downloaded(255, 7); }, "x*y at most 1536",
     std::size_t{8} * 255 * 7},
    {"DownloadedPrintedPastPaper",
     [] { return emu::downloadedImagePrint(downloaded(40, 1), 1, kPaper80); },
     "GS /: 640 dots wide", 320},
    {"DownloadedPrintUnknownMode",
     [] { return emu::downloadedImagePrint(downloaded(1, 1), 4, kPaper80); }, "GS /: mode 4", 8},
    {"GraphicsLengthDisagrees", [] { return graphics(16, 2, 1, 1, 48, 49, 10 + 5); },
     "16 by 2 dots take 4 bytes, but the command carries 5", 5},
    {"GraphicsManyTones", [] { return graphics(8, 1, 1, 1, 52); }, "tone 52 is not 48", 1},
    {"GraphicsEnlargedThreeTimes", [] { return graphics(8, 1, 3, 1); }, "enlargement 3 by 1", 1},
    {"GraphicsUnknownColour", [] { return graphics(8, 1, 1, 1, 48, 48); }, "colour 48", 1},
    {"GraphicsWiderThanPaper", [] { return graphics(577, 1); }, "577 dots wide", 73},
    {"GraphicsDoubleHeightTooHigh", [] { return graphics(8, 1201, 1, 2); }, "2402 dots high", 1201},
};

INSTANTIATE_TEST_SUITE_P(Headers, RefusedImages, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BitImageData, MustBeAsLongAsTheHeaderSays) {
    const BitImage image = raster(0, 2, 2);
    ASSERT_EQ(image.error, "");
    // The data must match the header exactly: 2 bytes a row times 2 rows is 4, so 3 and 5 bytes
    // both throw.
    EXPECT_THROW(emu::drawBitImage(image, "abc"), std::invalid_argument);
    EXPECT_THROW(emu::drawBitImage(image, "abcde"), std::invalid_argument);
    EXPECT_NO_THROW(emu::drawBitImage(image, "abcd"));
}

TEST(BitImageData, TheWidestImagesFitThePaperExactly) {
    // Each case lands exactly on the limit: 72 * 8 = 576, 36 * 8 doubled = 576, 48 * 8 = 384 on
    // narrow paper, 288 columns doubled = 576, and 288 by 1200 enlarged twice to 576 by 2400.
    EXPECT_EQ(raster(0, 72, 1).error, "");
    EXPECT_EQ(raster(1, 36, 1).error, "");
    EXPECT_EQ(raster(0, 48, 1, kPaper58).error, "");
    EXPECT_EQ(columns(0, 288).error, "");
    EXPECT_EQ(columns(33, 576).error, "");
    EXPECT_EQ(graphics(288, 1200, 2, 2).error, "");
    EXPECT_EQ(emu::downloadedImagePrint(downloaded(36, 1), 49, kPaper80).error, "");
}

} // namespace
} // namespace vq371::test
