// Text as printed: the console's three text styles against golden images, the cell geometry of
// every print mode, alignment, wrapping, and the code page's accented letters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ButtonCases.h"
#include "GoldenSupport.h"
#include "RenderSupport.h"
#include "emulator/render/Png.h"

namespace vq371::test {
namespace {

using emu::Image;
using namespace std::string_literals;

// Golden images ---------------------------------------------------------------------------------

// The rows of the job's page down to its last ink: the printed lines without the feed.
Image printedLines(const std::string& job) {
    const emu::RenderedJob out = renderJob(job);
    EXPECT_EQ(out.pages.size(), 1u);
    const Image& page = out.pages.at(0).image;
    return page.crop(0, 0, page.width, inkBox(page).bottom);
}

class GoldenText : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenText, MatchesTheGoldenImage) {
    const std::string button = GetParam();
    std::string job;
    for (const ButtonCase& c : buttonCases())
        if (c.name == button && c.channel == Channel::Com && c.opJustify == 49)
            job = c.com.bytes();
    ASSERT_FALSE(job.empty());
    const Image lines = printedLines(job);
    std::string file = button;
    for (char& ch : file)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    expectGolden(lines, file);
}

INSTANTIATE_TEST_SUITE_P(ConsoleStyles, GoldenText,
                         ::testing::Values("Normal", "Negrito", "Condensado"));

// The layout commands, each on a few lines of its own.
struct LayoutCase {
    std::string name; // also the golden file's name
    std::string bytes;
};

std::string upperHalf(std::uint8_t table) {
    std::string bytes = "\x1bt"s + static_cast<char>(table);
    for (int row = 0x80; row < 0x100; row += 16) {
        for (int b = row; b < row + 16; ++b)
            bytes += static_cast<char>(b);
        bytes += '\n';
    }
    return bytes;
}

std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases = {
        {"reverse", "Plain \x1d"
                    "B\x01Reverse\x1d"
                    "B\x00 plain\n"s},
        {"upside_down", "\x1b{\x01"
                        "Upside down\nTwo lines\n\x1b{\x00"
                        "Upright\n"s},
        {"rotated", "\x1bV\x01Turned 90\n\x1bV\x00Upright\n"s},
        {"sizes", "\x1d!\x00"
                  "1x1\x1d!\x11"
                  "2x2\x1d!\x22"
                  "3x3\n\x1d!\x10"
                  "W2\x1d!\x01"
                  "H2\x1d!\x77"
                  "8\n"s},
        {"underline", "\x1b-\x01One dot\x1b-\x00 \x1b-\x02Two dots\x1b-\x00\n"s},
        {"tabs", "A\tB\tC\n\x1b"
                 "D\x04\x0a\x14\x00"
                 "A\tB\tC\tD\n\x1b$\x20\x01"
                 "at 288\n"s},
        {"margins", "\x1dL\x30\x00\x1dW\xc0\x00"
                    "Left margin 48, area 192 dots wide\n\x1d"
                    "L\x00\x00\x1dW\x40\x02"
                    "Back\n"s},
    };
    for (std::uint8_t table : {0, 2, 3, 4, 5, 16, 17, 18, 19})
        cases.push_back({"code_table_" + std::to_string(table), upperHalf(table)});
    return cases;
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class GoldenLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GoldenLayout, MatchesTheGoldenImage) {
    expectGolden(printedLines(GetParam().bytes), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Commands, GoldenLayout, ::testing::ValuesIn(layoutCases()),
                         [](const auto& row) { return row.param.name; });

// Geometry of the print modes -------------------------------------------------------------------

// One line of "ABCD", underlined so that the underline spans exactly the cells' advance.
struct Mode {
    const char* name;
    std::string bytes;
    int lineHeight;     // rows the line takes
    int underlineWidth; // dots: four cells
    int underlineRows;
};

class PrintModes : public ::testing::TestWithParam<Mode> {};

TEST_P(PrintModes, CellsAndLineAsTheModeSays) {
    const Mode& m = GetParam();
    const emu::RenderedJob out = renderJob(m.bytes);
    ASSERT_EQ(out.pages.size(), 1u);
    const Image& page = out.pages[0].image;
    EXPECT_EQ(page.height, m.lineHeight);
    const Box box = inkBox(page);
    ASSERT_GT(box.height(), 0);
    // Caps leave the lowest rows of their cells to the underline alone.
    int rows = 0;
    while (rows < box.bottom &&
           count(page, emu::kInk, 0, box.bottom - 1 - rows, page.width, 1) == m.underlineWidth)
        ++rows;
    EXPECT_EQ(rows, m.underlineRows);
    EXPECT_EQ(count(page, emu::kInk, 0, box.bottom - 1, page.width, 1), m.underlineWidth);
    EXPECT_EQ(box.left, 0);
}

const std::string U = "\x1b-1"; // underline one dot

const Mode kModes[] = {
    {"FontA", U + "ABCD\n", 30, 48, 1},
    {"FontBByEscM1",
     U + "\x1bM\x01"
         "ABCD\n",
     30, 36, 1},
    {"FontBByEscM49", U + "\x1bM1ABCD\n", 30, 36, 1},
    {"FontABackByEscM48", U + "\x1bM1\x1bM0ABCD\n", 30, 48, 1},
    {"FontBAndUnderlineByPrintMode",
     "\x1b!\x81"
     "ABCD\n",
     30, 36, 1},
    {"DoubleWidth",
     "\x1b!\xa0"
     "ABCD\n",
     30, 96, 1},
    {"DoubleHeight",
     "\x1b!\x90"
     "ABCD\n",
     48, 48, 1},
    // The console's mode "1" (31): font B at double height and double width.
    {"ConsoleModeOne", "\x1b!1" + U + "ABCD\n", 34, 72, 1},
    {"TwoDotUnderline",
     "\x1b-\x02"
     "ABCD\n",
     30, 48, 2},
    {"TwoDotUnderlineAsDigit", "\x1b-2ABCD\n", 30, 48, 2},
    {"UnderlineOffAgain",
     U + "AB\x1b-0"
         "CD\n",
     30, 24, 1},
    {"PrintModeClearsUnderline", U + "AB\x1b!\x00"s + "CD\n", 30, 24, 1},
    {"LineSpacing60", "\x1b\x33\x3c" + U + "ABCD\n", 60, 48, 1},
    {"LineSpacingBelowTheCell", "\x1b\x33\x0a" + U + "ABCD\n", 24, 48, 1},
    {"EscAtResetsEverything", "\x1b!\xb1\x1b\x33\x3c\x1b@" + U + "ABCD\n", 30, 48, 1},
    {"CarriageReturnIsIgnored", U + "AB\rCD\r\n", 30, 48, 1},
    // The ESC/P forms of compatible printers: condensed prints font B's cells, SO doubles the
    // width, and each ends at its cancel (DC2, DC4) or at a command that sets font or size.
    {"CondensedByEscSI",
     U + "\x1b\x0f"
         "ABCD\n",
     30, 36, 1},
    {"CondensedBySI",
     U + "\x0f"
         "ABCD\n",
     30, 36, 1},
    {"CondensedOffByDC2",
     U + "\x1b\x0f"
         "AB\x12"
         "CD\n",
     30, 42, 1},
    {"CondensedOffByEscM0",
     U + "\x1b\x0f"
         "AB\x1bM0CD\n",
     30, 42, 1},
    {"DoubleWidthBySO",
     U + "\x0e"
         "ABCD\n",
     30, 96, 1},
    {"DoubleWidthByEscSO",
     U + "\x1b\x0e"
         "ABCD\n",
     30, 96, 1},
    {"DoubleWidthOffByDC4",
     U + "\x0e"
         "AB\x14"
         "CD\n",
     30, 72, 1},
    {"DoubleWidthOffByEscDC4",
     U + "\x1b\x0e"
         "AB\x1b\x14"
         "CD\n",
     30, 72, 1},
    {"DoubleWidthOffByCharSize",
     U +
         "\x0e"
         "AB\x1d!\x00"s +
         "CD\n",
     30, 72, 1},
    {"CondensedAtDoubleWidth",
     U + "\x1b\x0f\x0e"
         "ABCD\n",
     30, 72, 1},
    {"SOKeepsALargerSize",
     U + "\x1d!\x20\x0e"
         "ABCD\n",
     30, 144, 1},
};

INSTANTIATE_TEST_SUITE_P(Modes, PrintModes, ::testing::ValuesIn(kModes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PrintModes, MixedHeightsStandOnOneBottomEdge) {
    const Image page = renderJob(U + "AB\x1b!\x90"
                                     "CD\n")
                           .pages.at(0)
                           .image;
    EXPECT_EQ(page.height, 48);
    EXPECT_EQ(count(page, emu::kInk, 0, 47, page.width, 1), 48); // one underline under all four
}

// Emphasis (ESC ! 8) and double-strike (ESC G n, bit 0) both print the bold face.
TEST(PrintModes, EmphasisAndDoubleStrikePrintBold) {
    const Image plain = renderJob("ABCD\n").pages.at(0).image;
    const Image bold = renderJob("\x1b!\x08"
                                 "ABCD\n")
                           .pages.at(0)
                           .image;
    EXPECT_GT(countInk(bold), countInk(plain) * 11 / 10);
    EXPECT_EQ(renderJob("\x1bG\x01"
                        "ABCD\n")
                  .pages.at(0)
                  .image,
              bold);
    EXPECT_EQ(renderJob("\x1bG\xff"
                        "ABCD\n")
                  .pages.at(0)
                  .image,
              bold);
    EXPECT_EQ(renderJob("\x1bG\xff\x1bG\x00"s + "ABCD\n").pages.at(0).image, plain);
    EXPECT_EQ(renderJob("\x1bG\x02"
                        "ABCD\n")
                  .pages.at(0)
                  .image,
              plain);
}

// Alignment -------------------------------------------------------------------------------------

struct Alignment {
    const char* name;
    char n;
    int paper;
    int left; // of the underline under four font A cells (48 dots)
};

class Alignments : public ::testing::TestWithParam<Alignment> {};

TEST_P(Alignments, LinePlacedOnThePaper) {
    const Alignment& a = GetParam();
    emu::RenderSettings settings;
    settings.paperDots = a.paper;
    const Image page =
        renderJob(std::string("\x1b\x61") + a.n + U + "ABCD\n", settings).pages.at(0).image;
    EXPECT_EQ(page.width, a.paper);
    EXPECT_EQ(inkBox(page).left, a.left);
    EXPECT_EQ(inkBox(page).right, a.left + 48);
}

const Alignment kAlignments[] = {
    {"Left0", 0, 576, 0},
    {"Left48", '0', 576, 0},
    {"Centre1", 1, 576, 264},
    {"Centre49", '1', 576, 264},
    {"Right2", 2, 576, 528},
    {"Right50", '2', 576, 528},
    {"CentreOn58mm", '1', 384, 168},
    {"RightOn58mm", '2', 384, 336},
    {"NoSuchAlignment", 3, 576, 0},
};

INSTANTIATE_TEST_SUITE_P(Justify, Alignments, ::testing::ValuesIn(kAlignments),
                         [](const auto& row) { return std::string(row.param.name); });

// Inside a line ESC a is ignored, for this line and the next.
TEST(Alignments, TakenOnlyAtTheStartOfALine) {
    const emu::RenderedJob out = renderJob(U + "AB\x1b\x61\x32"
                                               "CD\nEF\n\x1b\x61\x32"
                                               "GH\n");
    const Image& page = out.pages.at(0).image;
    EXPECT_EQ(inkBox(page.crop(0, 0, page.width, 30)).left, 0);
    EXPECT_EQ(inkBox(page.crop(0, 30, page.width, 30)).left, 0);
    EXPECT_EQ(inkBox(page.crop(0, 60, page.width, 30)).left, 576 - 24);
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0].offset, 5u);
    EXPECT_EQ(out.notes[0].text, "warning: ESC a inside a line is ignored");
}

// A line fuller than the paper goes on in the next line, as the printer wraps it.
TEST(Wrapping, FullLineGoesOnInTheNextLine) {
    for (const auto& [paper, perLine] : {std::pair{576, 48}, std::pair{384, 32}}) {
        emu::RenderSettings settings;
        settings.paperDots = paper;
        const Image page =
            renderJob(U + std::string(perLine + 1, 'H') + "\n", settings).pages.at(0).image;
        EXPECT_EQ(page.height, 60) << paper;
        // The underlines at the bottom of each line's cells.
        EXPECT_EQ(count(page, emu::kInk, 0, 23, paper, 1), paper) << paper;
        EXPECT_EQ(count(page, emu::kInk, 0, 53, paper, 1), 12) << paper;
    }
}

// SO widens to the end of the line: the line feed, or the full line's wrap, ends it; condensed
// lasts until DC2. Each prints as the ESC/POS form of the same style.
struct SameAs {
    const char* name;
    std::string escP, escPos;
};

class EscPForms : public ::testing::TestWithParam<SameAs> {};

TEST_P(EscPForms, PrintAsTheirEscPosForm) {
    const emu::RenderedJob escP = renderJob(GetParam().escP);
    const emu::RenderedJob escPos = renderJob(GetParam().escPos);
    ASSERT_EQ(escP.pages.size(), 1u);
    ASSERT_EQ(escPos.pages.size(), 1u);
    EXPECT_EQ(escP.pages[0].image, escPos.pages[0].image);
    EXPECT_GT(countInk(escP.pages[0].image), 0);
}

const SameAs kSameAs[] = {
    {"DoubleWidthEndsWithTheLine",
     "\x0e"
     "AB\nCD\n",
     "\x1b! AB\n\x1b!\x00"s + "CD\n"},
    {"DoubleWidthEndsAtEscJ",
     "\x1b\x0e"
     "AB\x1bJ\x1e"
     "CD\n",
     "\x1b! AB\n\x1b!\x00"s + "CD\n"},
    {"DoubleWidthEndsWhereTheFullLineWraps", "\x0e" + std::string(30, 'W') + "\n",
     "\x1b! " + std::string(24, 'W') + "\n\x1b!\x00"s + std::string(6, 'W') + "\n"},
    {"CondensedLastsOverLines",
     "\x1b\x0f"
     "AB\nCD\n\x12"
     "EF\n",
     "\x1bM1AB\nCD\n\x1bM0EF\n"},
    {"EscAtEndsBoth",
     "\x1b\x0f\x0e"
     "AB\x1b@CD\n",
     "CD\n"},
};

INSTANTIATE_TEST_SUITE_P(Compatible, EscPForms, ::testing::ValuesIn(kSameAs),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Feeds, EmptyLinesFeedTheLineSpacing) {
    EXPECT_EQ(renderJob("\n\n\n").pages.at(0).image.height, 90);
    EXPECT_EQ(renderJob("\x1b\x33\x14\n\n").pages.at(0).image.height, 40);
    EXPECT_TRUE(renderJob("\x1b\x33\x00\n"s).pages.empty());
}

// Code page 1252 ---------------------------------------------------------------------------------

// An accented letter prints its base letter's shape with its mark above or below it.
struct Accent {
    const char* name;
    std::uint8_t letter;
    char base;
    bool above; // where the mark adds ink
};

class CodePage : public ::testing::TestWithParam<Accent> {};

Box cellInk(const emu::Cell& cell) {
    Image image(cell.size.width, cell.size.height);
    for (int y = 0; y < cell.size.height; ++y)
        for (int x = 0; x < cell.size.width; ++x)
            if (cell.at(x, y))
                image.at(x, y) = emu::kInk;
    return inkBox(image);
}

TEST_P(CodePage, AccentedLetterPrintsWithItsMark) {
    const Accent& a = GetParam();
    for (emu::Font font : {emu::Font::A, emu::Font::B}) {
        for (bool bold : {false, true}) {
            const Box letter = cellInk(glyphs().cell(font, bold, a.letter));
            const Box base = cellInk(glyphs().cell(font, bold, static_cast<std::uint8_t>(a.base)));
            ASSERT_GT(letter.height(), 0);
            if (a.above) {
                EXPECT_LT(letter.top, base.top);
                EXPECT_EQ(letter.bottom, base.bottom);
            } else {
                EXPECT_GT(letter.bottom, base.bottom);
                EXPECT_EQ(letter.top, base.top);
            }
        }
    }
}

const Accent kAccents[] = {
    {"CCedilla", 0xE7, 'c', false}, {"CapitalCCedilla", 0xC7, 'C', false},
    {"ATilde", 0xE3, 'a', true},    {"CapitalATilde", 0xC3, 'A', true},
    {"EAcute", 0xE9, 'e', true},    {"OCircumflex", 0xF4, 'o', true},
    {"SCaron", 0x9A, 's', true},    {"UDiaeresis", 0xFC, 'u', true},
};

INSTANTIATE_TEST_SUITE_P(Latin, CodePage, ::testing::ValuesIn(kAccents),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CodePage, EuroSignAndPunctuationOfTheHighHalfHaveGlyphs) {
    for (std::uint8_t byte : {0x80, 0x85, 0x93, 0x96, 0xA3, 0xA7, 0xBA})
        EXPECT_GT(cellInk(glyphs().cell(emu::Font::A, false, byte)).height(), 0)
            << std::hex << int(byte);
}

} // namespace
} // namespace vq371::test
