// ESC * bands as the printer prints them: a band is part of the line it is in, and ESC J, LF and
// ESC d feed from that line's top, so bands under a feed of their height join into the picture
// they were cut from, in every mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "RenderSupport.h"

namespace vq371::test {
namespace {

using emu::Image;
using namespace std::string_literals;

struct Laid : emu::LayoutListener {
    std::vector<std::pair<std::string, emu::Box>> runs;
    std::vector<emu::Box> images;
    void text(const emu::LaidText& run) override { runs.emplace_back(run.bytes, run.box); }
    void symbol(const emu::LaidSymbol&) override {}
    void image(const emu::LaidImage& image) override { images.push_back(image.box); }
    void cut(emu::Cut, std::size_t) override {}
};

// An ESC * mode: the dots a data bit prints, and the bits of one band's column.
struct Mode {
    int m;
    int dotWidth;
    int dotHeight;
    int bitsPerColumn;
};

struct Feed {
    std::string name;
    std::string before; // once, before the first band
    std::string after;  // after each band
};

struct BandCase {
    std::string name;
    Mode mode;
    Feed feed;
};

// The picture as given: a frame one bit wide round diagonal stripes, three bands high.
constexpr int kColumns = 60, kBands = 3;

bool given(const Mode& mode, int column, int row) {
    const int rows = kBands * mode.bitsPerColumn;
    return column == 0 || row == 0 || column == kColumns - 1 || row == rows - 1 ||
           (column + row) % 5 == 0;
}

// The picture cut into bands, each sent as the libraries send them: ESC * m nL nH, then a feed.
std::string bands(const Mode& mode, const Feed& feed) {
    std::string out = feed.before;
    for (int band = 0; band < kBands; ++band) {
        out += "\x1b*"s + static_cast<char>(mode.m) + static_cast<char>(kColumns) + '\0';
        for (int column = 0; column < kColumns; ++column)
            for (int byte = 0; byte < mode.bitsPerColumn / 8; ++byte) {
                unsigned bits = 0;
                for (int bit = 0; bit < 8; ++bit)
                    bits =
                        bits << 1 | given(mode, column, band * mode.bitsPerColumn + byte * 8 + bit);
                out += static_cast<char>(bits);
            }
        out += feed.after;
    }
    return out;
}

std::vector<BandCase> bandCases() {
    const std::vector<Mode> modes = {{0, 2, 3, 8}, {1, 1, 3, 8}, {32, 2, 1, 24}, {33, 1, 1, 24}};
    const std::vector<Feed> feeds = {{"esc_j_24", "", "\x1bJ\x18"},
                                     {"esc_3_24_lf",
                                      "\x1b"
                                      "3\x18",
                                      "\n"},
                                     {"esc_3_24_esc_d_1",
                                      "\x1b"
                                      "3\x18",
                                      "\x1b"
                                      "d\x01"}};
    std::vector<BandCase> out;
    for (const Mode& mode : modes)
        for (const Feed& feed : feeds)
            out.push_back({"mode_" + std::to_string(mode.m) + "_" + feed.name, mode, feed});
    return out;
}

class Bands : public ::testing::TestWithParam<BandCase> {};

TEST_P(Bands, JoinIntoThePictureDotForDot) {
    const Mode& mode = GetParam().mode;
    Laid laid;
    // Text at the default spacing (30 dots) before and after the picture.
    const emu::RenderedJob out =
        renderLaidOut("TOP\n"s + bands(mode, GetParam().feed) + "\x1b" + "2END\n", laid);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_TRUE(out.notes.empty()) << out.notes.front().text;
    const Image& page = out.pages[0].image;
    const int top = 30, width = kColumns * mode.dotWidth, height = 72;
    ASSERT_GE(page.height, top + height);

    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const bool ink = x < width && given(mode, x / mode.dotWidth, y / mode.dotHeight);
            wrong += (page.at(x, top + y) == emu::kInk) != ink;
        }
    EXPECT_EQ(wrong, 0) << "dots that differ from the picture given";

    ASSERT_EQ(laid.runs.size(), 2u);
    EXPECT_EQ(laid.runs[0].first, "TOP");
    EXPECT_EQ(laid.runs[0].second.y, 0);
    EXPECT_EQ(laid.runs[1].first, "END");
    EXPECT_EQ(laid.runs[1].second.y, top + height);
    ASSERT_EQ(laid.images.size(), 3u);
    for (int band = 0; band < kBands; ++band)
        EXPECT_EQ(laid.images[static_cast<std::size_t>(band)].y, top + band * 24);
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndFeed, Bands, ::testing::ValuesIn(bandCases()),
                         [](const auto& row) { return row.param.name; });

// A 24-dot band of four columns, all ink.
const std::string kSolidBand = "\x1b*\x21\x04\x00"s + std::string(12, '\xff');

// ESC J, ESC d and LF print the line and feed from its top; a line taller than the feed still
// takes its own height.
TEST(Feeds, GoFromTheTopOfTheLine) {
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"text_then_lf", "A\n", 30},
        {"text_then_esc_j_40", "A\x1bJ\x28", 40},
        {"text_then_esc_d_2",
         "A\x1b"
         "d\x02",
         60},
        {"esc_j_40_alone", "\x1bJ\x28", 40},
        {"text_taller_than_esc_j_5", "A\x1bJ\x05", 24},
        {"band_then_esc_j_10", kSolidBand + "\x1bJ\x0a", 24},
        {"band_then_lf", kSolidBand + "\n", 30},
    };
    for (const auto& [name, job, rows] : cases) {
        const emu::RenderedJob out = renderJob(job);
        ASSERT_EQ(out.pages.size(), 1u) << name;
        EXPECT_EQ(out.pages[0].image.height, rows) << name;
    }
}

// Text and a band share their line: the band stands where the text left off, on the line's
// bottom edge, and the text goes on after it.
TEST(Feeds, ABandIsPartOfItsLine) {
    Laid laid;
    const emu::RenderedJob out = renderLaidOut("AB"s + kSolidBand + "CD\n", laid);
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].image.height, 30);
    ASSERT_EQ(laid.images.size(), 1u);
    EXPECT_EQ(laid.images[0].x, 24);
    EXPECT_EQ(laid.images[0].y, 0);
    EXPECT_EQ(count(out.pages[0].image, emu::kInk, 24, 0, 4, 24), 4 * 24);
    ASSERT_EQ(laid.runs.size(), 2u);
    EXPECT_EQ(laid.runs[0].second.x, 0);
    EXPECT_EQ(laid.runs[1].first, "CD");
    EXPECT_EQ(laid.runs[1].second.x, 28);
}

// A band that runs past the printing area keeps the columns inside it.
TEST(Feeds, ABandPastTheAreaIsCutAtItsEdge) {
    const std::string wide = "\x1b*\x21\x40\x00"s + std::string(std::size_t{3} * 64, '\xff');
    const emu::RenderedJob out = renderJob("\x1dW\x40\x00"s + "AB" + wide + "\n");
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0].text,
              "warning: ESC * runs past the printing area: 24 of its 64 columns of dots left out");
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(countInk(out.pages[0].image.crop(24, 0, 552, 30)), 40 * 24);
}

} // namespace
} // namespace vq371::test
