// Page mode: text, symbols and images laid in the area ESC W sets, in the four directions of
// ESC T, at the positions GS $ and ESC $ give; what FF, ESC FF, CAN and ESC S do with the page;
// areas past the paper; a job that never leaves page mode.
#include <gtest/gtest.h>

#include "GoldenSupport.h"
#include "RenderSupport.h"

namespace vq371::test {
namespace {

using emu::Image;
using namespace std::string_literals;

std::string word(int value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string area(int x, int y, int width, int height) {
    return "\x1bW" + word(x) + word(y) + word(width) + word(height);
}

std::string direction(int n) {
    return "\x1bT"s + static_cast<char>(n);
}

std::string vertical(int y) {
    return "\x1d$" + word(y);
}

std::string horizontal(int x) {
    return "\x1b$" + word(x);
}

const std::string kPageMode = "\x1bL", kFormFeed = "\x0c", kPrintPage = "\x1b\x0c";

struct Laid : emu::LayoutListener {
    std::vector<std::string> runs;
    std::vector<emu::Box> boxes;
    void text(const emu::LaidText& run) override {
        runs.emplace_back(run.bytes);
        boxes.push_back(run.box);
    }
    void symbol(const emu::LaidSymbol&) override {}
    void image(const emu::LaidImage&) override {}
    void cut(emu::Cut, std::size_t) override {}
};

std::vector<std::string> texts(const std::vector<emu::Note>& notes) {
    std::vector<std::string> out;
    out.reserve(notes.size());
    for (const emu::Note& n : notes)
        out.push_back(n.text);
    return out;
}

// A page with text in two sizes, a raster image, a QR code and text placed by GS $ and ESC $,
// in an area away from the paper's corner.
std::string samplePage(int n) {
    const std::string frame = "\x1dv0\x00\x02\x00\x10\x00"s + "\xff\xff" + [] {
        std::string rows;
        for (int i = 0; i < 14; ++i)
            rows += "\x80\x01";
        return rows;
    }() + "\xff\xff";
    const std::string qr = "\x1d(k\x03\x00\x31\x43\x03"s + "\x1d(k\x0c\x00\x31\x50\x30"s +
                           "PAGE MODE" + "\x1d(k\x03\x00\x31\x51\x30"s;
    return kPageMode + area(40, 16, 360, 240) + direction(n) + "DIRECTION " + std::to_string(n) +
           "\n\x1d!\x11" + "BIG\x1d!\x00\n"s + frame + qr + vertical(200) + horizontal(100) +
           "AT 100,200" + kFormFeed;
}

class Directions : public ::testing::TestWithParam<int> {};

TEST_P(Directions, MatchTheGoldenPage) {
    const emu::RenderedJob out = renderJob(samplePage(GetParam()));
    EXPECT_EQ(texts(out.notes), std::vector<std::string>{});
    ASSERT_EQ(out.pages.size(), 1u);
    const Image& page = out.pages[0].image;
    EXPECT_EQ(page.height, 16 + 240);
    // Nothing outside the area.
    const Box ink = inkBox(page);
    EXPECT_GE(ink.left, 40);
    EXPECT_GE(ink.top, 16);
    EXPECT_LE(ink.right, 400);
    EXPECT_LE(ink.bottom, 256);
    expectGolden(page, "page_mode_direction_" + std::to_string(GetParam()));
}

TEST_P(Directions, SymbolsReadBackInTheirDirection) {
    const emu::RenderedJob out = renderJob(samplePage(GetParam()));
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(readSymbols(out.pages[0].image), (std::vector<Symbol>{{"QRCode", "PAGE MODE", "L"}}));
}

// One character at ESC $ 30 and GS $ 50 in the area at 40,20 of 300 by 200: where the job record
// says it is, turned with the direction, and its ink there.
TEST_P(Directions, TextLandsWhereTheRecordSaysItIs) {
    const int n = GetParam();
    Laid laid;
    const emu::RenderedJob out = renderLaidOut(kPageMode + area(40, 20, 300, 200) + direction(n) +
                                                   vertical(50) + horizontal(30) + "X" + kFormFeed,
                                               laid);
    ASSERT_EQ(out.pages.size(), 1u);
    ASSERT_EQ(laid.runs, std::vector<std::string>{"X"});
    // Worked out by hand from the area: x 40 + 30 and y 20 + 50 as written, measured from the
    // bottom left (1), the bottom right (2) or the top right (3) of the area when turned.
    const std::vector<emu::Box> expected = {
        {0, 70, 70, 12, 24}, {0, 90, 178, 24, 12}, {0, 298, 146, 12, 24}, {0, 266, 50, 24, 12}};
    const emu::Box& box = laid.boxes[0];
    const emu::Box& want = expected[static_cast<std::size_t>(n)];
    EXPECT_EQ(std::tie(box.page, box.x, box.y, box.width, box.height),
              std::tie(want.page, want.x, want.y, want.width, want.height));
    const Box ink = inkBox(out.pages[0].image);
    ASSERT_GT(ink.width(), 0);
    EXPECT_GE(ink.left, box.x);
    EXPECT_GE(ink.top, box.y);
    EXPECT_LE(ink.right, box.x + box.width);
    EXPECT_LE(ink.bottom, box.y + box.height);
}

INSTANTIATE_TEST_SUITE_P(EscT, Directions, ::testing::Values(0, 1, 2, 3),
                         [](const auto& row) { return "direction_" + std::to_string(row.param); });

// What the page commands do with the page: the text runs printed, the pages' height and the notes.
struct PageCase {
    std::string name;
    std::string job;
    std::vector<std::string> runs;
    int rows;
    std::vector<std::string> notes;
};

std::vector<PageCase> pageCases() {
    const std::string small = kPageMode + area(0, 0, 200, 50);
    return {
        {"ff_prints_the_page", small + "A\n" + kFormFeed, {"A"}, 50, {}},
        {"esc_ff_prints_and_keeps_the_page",
         small + "A" + kPrintPage + "B" + kFormFeed,
         {"A", "A", "B"},
         100,
         {}},
        {"can_clears_the_area", small + "A\n\x18" + "B\n" + kFormFeed, {"B"}, 50, {}},
        {"esc_s_drops_the_page",
         small + "A\n\x1bS" + "C\n",
         {"C"},
         30,
         {"warning: ESC S leaves page mode: its page, never printed, is dropped"}},
        {"never_left",
         small + "HELLO\n",
         {"HELLO"},
         50,
         {"the job ended in page mode: its page is printed as FF prints it"}},
        {"gs_dollar_past_the_area",
         small + vertical(60) + "A" + kFormFeed,
         {"A"},
         50,
         {"warning: GS $ to 60, outside the page mode area: ignored"}},
        {"gs_dollar_in_standard_mode",
         vertical(10) + "A\n",
         {"A"},
         30,
         {"warning: GS $ outside page mode is ignored"}},
        {"area_past_the_paper_edge",
         kPageMode + area(500, 0, 200, 40) + "ABCDEFGH" + kFormFeed,
         {"ABCDEF", "GH"},
         40,
         {"warning: ESC W area at 500,0, 200 by 40 dots passes the page mode's 576 by 2400 dots: "
          "cut to 500,0, 76 by 40"}},
        {"area_past_the_foot",
         kPageMode + area(0, 2390, 100, 100) + "A" + kFormFeed,
         {"A"},
         2400,
         {"warning: ESC W area at 0,2390, 100 by 100 dots passes the page mode's 576 by 2400 "
          "dots: cut to 0,2390, 100 by 10"}},
        {"area_of_no_width",
         small + area(0, 0, 0, 10) + "A" + kFormFeed,
         {"A"},
         50,
         {"warning: ESC W of an area of no width or height is ignored"}},
    };
}

class PageCommands : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageCommands, PrintWhatThePrinterPrints) {
    const PageCase& c = GetParam();
    Laid laid;
    const emu::RenderedJob out = renderLaidOut(c.job, laid);
    EXPECT_EQ(laid.runs, c.runs);
    EXPECT_EQ(texts(out.notes), c.notes);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].image.height, c.rows);
    EXPECT_GT(countInk(out.pages[0].image), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageCommands, ::testing::ValuesIn(pageCases()),
                         [](const auto& row) { return row.param.name; });

// The area clamped to the paper's edge holds what is printed in it.
TEST(PageArea, ClampedAreaHoldsItsText) {
    const emu::RenderedJob out =
        renderJob(kPageMode + area(500, 0, 200, 60) + "ABCDEFGH" + kFormFeed);
    ASSERT_EQ(out.pages.size(), 1u);
    const Box ink = inkBox(out.pages[0].image);
    EXPECT_GE(ink.left, 500);
    EXPECT_LE(ink.right, 576);
}

} // namespace
} // namespace vq371::test
