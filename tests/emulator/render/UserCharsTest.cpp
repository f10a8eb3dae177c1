// User-defined characters (ESC &, ESC %, ESC ?) and the user-defined code page (ESC t 255):
// bitmaps of the test's own printed dot for dot in each font, size and text mode, the fonts'
// own characters where none is defined or the set is off, and definitions the printer refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "RenderSupport.h"
#include "emulator/protocol/Parser.h"
#include "emulator/record/JobJson.h"
#include "emulator/record/JobTranscript.h"

namespace vq371::test {
namespace {

using emu::Image;
using namespace std::string_literals;

// A character as drawn: rows of '#' (a dot) and '.', all of one width, 24 rows.
using Bitmap = std::array<std::string_view, 24>;

constexpr Bitmap kCheckerboard = {
    "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#",
    "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#",
    "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#",
    "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#", "#.#.#.#.#.#.", ".#.#.#.#.#.#",
};

// Up, 7 dots wide: the columns right of it stay blank. Lopsided, so a mirror shows.
constexpr Bitmap kArrow = {
    "...#...", "..###..", ".#####.", "#######", "...#...", "...#...", "...#...", "...#...",
    "...#...", "...#...", "...##..", "...###.", "...####", "...#...", "...#...", "...#...",
    "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "...#...", "#######",
};

// 9 dots wide, for font B: every dot of the lowest rows set, which font B's 17 rows leave out.
constexpr Bitmap kFrameB = {
    "#########", "#.......#", "#.#...#.#", "#..#.#..#", "#...#...#", "#..#.#..#",
    "#.#...#.#", "#.......#", "#########", "#...#...#", "#...#...#", "#...#...#",
    "#...#...#", "#...#...#", "#...#...#", "#...#...#", "#########", "#########",
    "#########", "#########", "#########", "#########", "#########", "#########",
};

bool dot(const Bitmap& bitmap, int x, int y) {
    return x < static_cast<int>(bitmap[static_cast<std::size_t>(y)].size()) &&
           bitmap[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
}

// x, then 3 bytes a column, the top dot in each byte's MSB.
std::string columns(const Bitmap& bitmap) {
    const auto width = static_cast<int>(bitmap[0].size());
    std::string out(1, static_cast<char>(width));
    for (int x = 0; x < width; ++x)
        for (int byte = 0; byte < 3; ++byte) {
            unsigned bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (dot(bitmap, x, byte * 8 + bit))
                    bits |= 0x80u >> bit;
            out.push_back(static_cast<char>(bits));
        }
    return out;
}

// ESC & 3 c1 c2 with one bitmap a code from c1 on.
std::string define(char first, const std::vector<Bitmap>& bitmaps) {
    std::string out = "\x1b&\x03"s + first + static_cast<char>(first + bitmaps.size() - 1);
    for (const Bitmap& b : bitmaps)
        out += columns(b);
    return out;
}

const std::string kUserOn = "\x1b%\x01";
const std::string kUserOff = "\x1b%\x00"s;

// The first line of a job's page: the paper's width down to the line's feed.
Image firstLine(const std::string& job, int rows) {
    const emu::RenderedJob out = renderJob(job);
    EXPECT_EQ(out.pages.size(), 1u);
    if (out.pages.empty() || out.pages[0].image.height < rows)
        return {};
    const Image& page = out.pages[0].image;
    return page.crop(0, 0, page.width, rows);
}

// Each case prints "AB" as two user-defined characters on a line of its own, in a mode set
// by `mode`; the line is drawn here from the bitmaps alone, as the printers print it.
struct DrawCase {
    std::string name;
    std::string mode; // the commands before the definition and the text
    Bitmap a, b;
    int cellWidth, cellHeight; // of the font
    int scale = 1;             // GS ! both ways
    bool reverse = false, upsideDown = false, rotated = false;
};

Image expectedLine(const DrawCase& c) {
    // The characters fill the line's top; the line is the 30-dot feed, or as tall as they are.
    const int w = c.rotated ? c.cellHeight : c.cellWidth,
              h = c.rotated ? c.cellWidth : c.cellHeight;
    const int rows = std::max(30, h * c.scale);
    Image line(emu::kPaper80Dots, rows);
    for (int i = 0; i < 2; ++i) {
        const Bitmap& bitmap = i == 0 ? c.a : c.b;
        for (int py = 0; py < h * c.scale; ++py)
            for (int px = 0; px < w * c.scale; ++px) {
                int cx = px / c.scale, cy = py / c.scale;
                if (c.rotated) // turned clockwise: the cell's left column is its top row
                    std::tie(cx, cy) = std::pair{cy, c.cellHeight - 1 - cx};
                const bool burnt = dot(bitmap, cx, cy);
                line.at(i * w * c.scale + px, py) = burnt != c.reverse ? emu::kInk : emu::kPaper;
            }
    }
    if (c.upsideDown)
        std::reverse(line.pixels.begin(), line.pixels.end());
    return line;
}

std::vector<DrawCase> drawCases() {
    std::vector<DrawCase> cases = {
        {"font_a", "", kCheckerboard, kArrow, 12, 24},
        {"font_b", "\x1bM\x01", kFrameB, kArrow, 9, 17},
        {"font_a_double_size", "\x1d!\x11", kCheckerboard, kArrow, 12, 24, 2},
        {"font_b_triple_width_and_height", "\x1bM\x01\x1d!\x22", kArrow, kFrameB, 9, 17, 3},
        // Condensed prints font B, so its characters are font B's.
        {"condensed", "\x1b\x0f", kFrameB, kArrow, 9, 17},
    };
    DrawCase reverse{"font_a_reverse",
                     "\x1d"
                     "B\x01",
                     kArrow,
                     kCheckerboard,
                     12,
                     24};
    reverse.reverse = true;
    DrawCase upsideDown{"font_a_upside_down", "\x1b{\x01", kArrow, kCheckerboard, 12, 24};
    upsideDown.upsideDown = true;
    DrawCase rotated{"font_a_turned", "\x1bV\x01", kArrow, kCheckerboard, 12, 24};
    rotated.rotated = true;
    cases.insert(cases.end(), {reverse, upsideDown, rotated});
    return cases;
}

class UserCharsDrawn : public ::testing::TestWithParam<DrawCase> {};

TEST_P(UserCharsDrawn, DotForDotAsTheBitmaps) {
    const DrawCase& c = GetParam();
    const Image want = expectedLine(c);
    const Image got =
        firstLine("\x1b@"s + c.mode + define('A', {c.a, c.b}) + kUserOn + "AB\n", want.height);
    ASSERT_EQ(got.height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got.at(x, y) != want.at(x, y))
                FAIL() << "first wrong dot at (" << x << ", " << y
                       << "): " << (got.at(x, y) == emu::kInk ? "ink" : "paper");
}

INSTANTIATE_TEST_SUITE_P(Modes, UserCharsDrawn, ::testing::ValuesIn(drawCases()),
                         [](const auto& row) { return row.param.name; });

// The fonts' own characters print where no user-defined one applies: the page is the page of
// the same text without any definition.
struct FallbackCase {
    std::string name;
    std::string job;
    std::string builtIn; // the same line printed by the font alone
};

std::vector<FallbackCase> fallbackCases() {
    const std::string defineA = define('A', {kCheckerboard});
    return {
        {"set_off", defineA + kUserOn + kUserOff + "AB\n", "AB\n"},
        {"never_on", defineA + "AB\n", "AB\n"},
        {"undefined_code", defineA + kUserOn + "BC\n", "BC\n"},
        {"deleted_by_esc_question", defineA + kUserOn + "\x1b?A" + "A\n", "A\n"},
        {"cleared_by_esc_at", defineA + "\x1b@" + kUserOn + "A\n", "A\n"},
        {"defined_for_the_other_font", defineA + kUserOn + "\x1bM\x01" + "A\n",
         "\x1bM\x01"
         "A\n"},
        // Deleted in font B: font A's stays.
        {"deleted_in_the_other_font",
         defineA + "\x1bM\x01" + define('A', {kFrameB}) + "\x1b?A\x1bM\x00"s + kUserOn +
             "A\x1bM\x01" + "A\n",
         defineA + kUserOn + "A\x1bM\x01" + "A\n"},
        // The refused ones, consumed whole: 13 dots in font A's 12, and codes past 7E.
        {"too_wide_for_font_a", "\x1b&\x03\x41\x41\x0d"s + std::string(39, 'A') + kUserOn + "A\n",
         "A\n"},
        {"too_wide_for_font_b",
         "\x1bM\x01\x1b&\x03\x41\x41\x0a"s + std::string(30, 'A') + kUserOn + "A\n",
         "\x1bM\x01"
         "A\n"},
        {"codes_past_7e",
         "\x1b&\x03\x7e\x7f"s + columns(kArrow) + columns(kArrow) + kUserOn + "~\n", "~\n"},
        {"eight_dots_high", "\x1b&\x01\x41\x41\x02\x41\x41"s + kUserOn + "A\n", "A\n"},
    };
}

class UserCharsFallBack : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(UserCharsFallBack, ToTheFontsOwnCharacters) {
    const FallbackCase& c = GetParam();
    const emu::RenderedJob got = renderJob(c.job);
    const emu::RenderedJob want = renderJob(c.builtIn);
    ASSERT_EQ(got.pages.size(), 1u);
    ASSERT_EQ(want.pages.size(), 1u);
    EXPECT_GT(countInk(want.pages[0].image), 0);
    EXPECT_TRUE(got.pages[0].image == want.pages[0].image);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserCharsFallBack, ::testing::ValuesIn(fallbackCases()),
                         [](const auto& row) { return row.param.name; });

bool noted(const emu::RenderedJob& job, std::string_view text) {
    return std::any_of(job.notes.begin(), job.notes.end(), [text](const emu::Note& n) {
        return n.text.find(text) != std::string::npos;
    });
}

TEST(UserChars, RefusedDefinitionIsNotedWithItsReason) {
    const emu::RenderedJob wide = renderJob("\x1b&\x03\x41\x42\x0c"s + std::string(36, '\0') +
                                            "\x0d"s + std::string(39, '\0') + "\n");
    EXPECT_TRUE(noted(wide, "ESC & refused, nothing defined: character 'B' is 13 dots wide"));
    const emu::RenderedJob codes = renderJob("\x1b&\x03\x7f\x7f\x00"s);
    EXPECT_TRUE(noted(codes, "ESC & refused, nothing defined: codes 127 to 127"));
    const emu::RenderedJob height = renderJob("\x1b&\x02\x41\x41\x00"s);
    EXPECT_TRUE(noted(height, "y is 2, the printer takes 3"));
}

// A job that ends inside a definition prints none of its bytes, which were data, not text; the
// next job prints as if it had not been.
TEST(UserChars, DefinitionCutShortPrintsNothing) {
    const std::string cut = "\x1b&\x03\x41\x42\x0c"s + std::string(20, 'A');
    const emu::RenderedJob out = renderJobs({cut, "X\n"});
    const emu::RenderedJob want = renderJob("X\n");
    ASSERT_FALSE(out.pages.empty());
    ASSERT_EQ(want.pages.size(), 1u);
    EXPECT_TRUE(out.pages.back().image == want.pages[0].image);
    for (std::size_t i = 0; i + 1 < out.pages.size(); ++i)
        EXPECT_EQ(countInk(out.pages[i].image), 0) << "page " << i;

    emu::JobTranscript transcript;
    emu::Parser parser(transcript);
    parser.feed(cut);
    parser.finish();
    const emu::TranscribedJob lines = transcript.endJob(cut.size());
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_NE(lines.lines[0].text.find("cut short by the end of the job"), std::string::npos)
        << lines.lines[0].text;
}

// Definitions split anywhere across reads print the same page as in one read.
TEST(UserChars, SamePageInEverySlicing) {
    const std::string job = define('A', {kCheckerboard, kArrow}) + "\x1bM\x01"s +
                            define('A', {kFrameB}) + kUserOn + "AB\x1bM\x00"s + "AB\n";
    const emu::RenderedJob whole = renderJob(job);
    ASSERT_EQ(whole.pages.size(), 1u);
    for (std::size_t read = 1; read <= 7; ++read) {
        emu::JobRenderer renderer(glyphs(), {});
        for (std::size_t at = 0; at < job.size(); at += read)
            renderer.feed(std::string_view(job).substr(at, read));
        const emu::RenderedJob sliced = renderer.endJob();
        ASSERT_EQ(sliced.pages.size(), 1u) << "reads of " << read;
        EXPECT_TRUE(sliced.pages[0].image == whole.pages[0].image) << "reads of " << read;
    }
}

// The job record lists what the printer took, by font, codes and size; a refused definition
// leaves only its note.
TEST(UserChars, RecordListsTheDefinitionsTaken) {
    emu::JobJsonRecorder recorder;
    emu::Parser parser(recorder);
    parser.feed(define('A', {kCheckerboard, kArrow}) + "\x1bM\x01"s + define('~', {kFrameB}) +
                define('A', {kCheckerboard}));
    parser.finish();
    const emu::Json items = recorder.endJob();
    ASSERT_EQ(items.size(), 2u) << items.dump();
    EXPECT_EQ(items[0]["type"], "user_characters");
    EXPECT_EQ(items[0]["offset"], 0);
    EXPECT_EQ(items[0]["font"], "A");
    EXPECT_EQ(items[0]["first"], 'A');
    EXPECT_EQ(items[0]["last"], 'B');
    EXPECT_EQ(items[0]["height"], 24);
    EXPECT_EQ(items[0]["widths"], emu::Json::array({12, 7}));
    EXPECT_EQ(items[1]["font"], "B");
    EXPECT_EQ(items[1]["first"], '~');
    EXPECT_EQ(items[1]["last"], '~');
    EXPECT_EQ(items[1]["widths"], emu::Json::array({9}));
}

// The user-defined page prints blanks above 7F, as the printers come; below it, the letters
// and the user-defined characters as on any page.
TEST(UserChars, UserDefinedPagePrintsBlanksAbove7F) {
    const emu::RenderedJob got = renderJob(define('A', {kArrow}) + kUserOn +
                                           "\x1bt\xff\x80\xa0\xff"s + "A\x1bt\x10" + "A\n");
    const emu::RenderedJob want = renderJob(define('A', {kArrow}) + kUserOn + "   AA\n");
    ASSERT_EQ(got.pages.size(), 1u);
    ASSERT_EQ(want.pages.size(), 1u);
    EXPECT_TRUE(got.pages[0].image == want.pages[0].image);
    EXPECT_TRUE(got.notes.empty()) << got.notes.front().text;
}

} // namespace
} // namespace vq371::test
