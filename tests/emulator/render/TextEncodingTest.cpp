// Text past one byte a character, and the character styles of compatible printers: the code
// tables' box drawing, UTF-8 and the Kanji code systems decoded as Python's codecs decode them,
// each character drawn from the face whose cmap has it (FreeType's word, not ours), what no
// font has drawn as a box and noted, italic, red and an unknown table.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "RenderSupport.h"
#include "emulator/record/JobJson.h"
#include "emulator/render/FreeTypeHandles.h"

namespace vq371::test {
namespace {

using namespace std::string_literals;
using emu::Image;

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

// What python3 prints for the script, which the test writes itself.
std::string python(const std::string& script) {
    const std::unique_ptr<FILE, PipeCloser> pipe(
        popen(("python3 -c '" + script + "'").c_str(), "r"));
    std::string out;
    if (!pipe)
        return out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;)
        out.append(buf, n);
    return out;
}

std::string hex(std::string_view bytes) {
    std::string out;
    char two[3];
    for (char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        out += two;
    }
    return out;
}

// The job's text as its record carries it, every run of every line in print order.
struct Printed {
    std::string text;
    std::vector<std::string> encodings;
    emu::RenderedJob job;
};
Printed print(const std::string& bytes) {
    emu::JobJsonRecorder record;
    emu::JobRenderer renderer(glyphs(), {});
    renderer.setLayoutListener(&record);
    renderer.feed(bytes);
    Printed out;
    out.job = renderer.endJob();
    for (const auto& item : record.endJob())
        if (item["type"] == "text") {
            out.text += item["text"].get<std::string>();
            out.encodings.push_back(item["code_table"].get<std::string>());
        }
    return out;
}

bool noted(const emu::RenderedJob& job, const std::string& part) {
    return std::any_of(job.notes.begin(), job.notes.end(), [&part](const emu::Note& n) {
        return n.text.find(part) != std::string::npos;
    });
}

const std::string kUtf8 = "\x1c(C\x02\x00\x30\x02"s; // FS ( C fn 48: UTF-8
const std::string kShiftJis = "\x1c\x43\x01\x1c&"s;  // FS C 1, FS &
const std::string kJis = "\x1c\x43\x00\x1c&"s;       // FS C 0, FS &

struct Decoding {
    const char* name;
    std::string select; // the commands that choose the encoding
    std::string text;   // the text bytes, one line
    // How Python decodes them, given d = the text bytes.
    std::string python;
    std::string encoding; // as the record names it
};

const Decoding kDecodings[] = {
    {"Utf8", kUtf8,
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe2\x82\xac",
     "d.decode(\"utf-8\")", "UTF-8"},
    // A bad start, a cut-off four-byte start, an overlong form, a surrogate, a stray byte.
    {"Utf8Malformed", kUtf8,
     "A\xe2(B\xf0\x9f\x98Z\xc0\xaf\xed\xa0\x80\xff"
     "C",
     R"(d.decode("utf-8", "replace"))", "UTF-8"},
    // A character across the parser's text runs of 4096 bytes.
    {"Utf8AcrossTextRuns", kUtf8, std::string(4095, 'a') + "\xe2\x82\xac\xe2\x82\xac",
     "d.decode(\"utf-8\")", "UTF-8"},
    {"ShiftJis", kShiftJis, "\x93\xfa\x96\x7b\x8c\xea \xb6\xc0\xb6\xc5 ABC", "d.decode(\"cp932\")",
     "Shift-JIS"},
    {"ShiftJisBadTrail", kShiftJis, "\x93\x20X\x80Y", R"(d.decode("shift_jis", "replace"))",
     "Shift-JIS"},
    // 日本語 as JIS rows and cells: 46 7C, 4B 5C, 38 6C.
    {"Jis", kJis, R"(F|K\8l)", "bytes(b | 0x80 for b in d).decode(\"euc_jp\")", "JIS"},
};

class TextDecoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(TextDecoding, RecordCarriesWhatPythonDecodes) {
    const Decoding& c = GetParam();
    const std::string expected =
        python("import sys; d = bytes.fromhex(\"" + hex(c.text) + "\"); sys.stdout.buffer.write((" +
               c.python + ").encode(\"utf-8\"))");
    ASSERT_FALSE(expected.empty());
    const Printed out = print(c.select + c.text + "\n");
    EXPECT_EQ(out.text, expected);
    ASSERT_FALSE(out.encodings.empty());
    EXPECT_EQ(out.encodings.front(), c.encoding);
    const bool malformed = expected.find("\xef\xbf\xbd") != std::string::npos;
    EXPECT_EQ(noted(out.job, "malformed"), malformed);
}

INSTANTIATE_TEST_SUITE_P(Encodings, TextDecoding, ::testing::ValuesIn(kDecodings),
                         [](const auto& row) { return std::string(row.param.name); });

// The end of UTF-8 (ESC @, FS ( C back to one byte) and of Kanji mode (FS .) give the code
// table back; a character cut off by a command is noted and printed as U+FFFD.
TEST(TextDecoding, EncodingsEndAndCutOffCharactersAreNoted) {
    EXPECT_EQ(print(kUtf8 + "\xc3\xa9\n\x1b@\xe9\n").text, "é"
                                                           "é");
    EXPECT_EQ(print(kUtf8 + "\xc3\xa9\x1c(C\x02\x00\x30\x01\xe9\n"s).text, "é"
                                                                           "é");
    EXPECT_EQ(print(kShiftJis + "\x93\xfa\x1c.\xe9\n").text, "日"
                                                             "é");
    const Printed cut = print(kUtf8 + "\xe2\x82\x1b!\x00\xac\n"s);
    EXPECT_EQ(cut.text, "\ufffd\ufffd");
    EXPECT_TRUE(noted(cut.job, "cut off"));
}

// Which faces have a character, as their own cmaps say.
bool anyFaceHas(char32_t unit) {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0)
        return false;
    const emu::freetype::Library lib(raw);
    std::vector<std::string> files = {std::string(emu::kFontDir) + "/" + emu::kFontFiles[0],
                                      std::string(emu::kFontDir) + "/" + emu::kFallbackFiles[0]};
    for (const char* cjk : emu::kCjkFonts) // the first one installed is the one drawn from
        if (FILE* f = std::fopen(cjk, "rb")) {
            std::fclose(f);
            files.emplace_back(cjk);
            break;
        }
    for (const std::string& file : files) {
        FT_Face face = nullptr;
        if (FT_New_Face(raw, file.c_str(), 0, &face) != 0)
            continue;
        const emu::freetype::Face owned(face);
        if (FT_Get_Char_Index(face, unit) != 0)
            return true;
    }
    return false;
}

TEST(Glyphs, DrawnWhereAFontHasTheCharacterABoxWhereNoneHas) {
    const char32_t units[] = {U'日', U'語', U'ｶ', U'Д',          U'א',
                              U'ب',  U'€',  U'ệ', U'\U00013000', U'\U0010FFFD'};
    for (char32_t u : units) {
        const emu::Cell& cell = glyphs().character(emu::Font::A, false, u);
        const bool has = anyFaceHas(u);
        EXPECT_EQ(cell.missing, !has) << std::hex << static_cast<unsigned>(u);
        EXPECT_GT(std::count(cell.dots.begin(), cell.dots.end(), true), 4)
            << std::hex << static_cast<unsigned>(u);
        EXPECT_EQ(cell.size.width, emu::isWide(u) ? 24 : 12)
            << std::hex << static_cast<unsigned>(u);
    }
    EXPECT_TRUE(emu::isWide(U'日'));
    EXPECT_FALSE(emu::isWide(U'ｶ'));
    // The bold face of a character drawn later is bolder, and asked again it is the same cell.
    const emu::Cell& bold = glyphs().character(emu::Font::A, true, U'語');
    const emu::Cell& regular = glyphs().character(emu::Font::A, false, U'語');
    if (!regular.missing) {
        EXPECT_GT(std::count(bold.dots.begin(), bold.dots.end(), true),
                  std::count(regular.dots.begin(), regular.dots.end(), true));
    }
    EXPECT_EQ(&glyphs().character(emu::Font::A, false, U'語'), &regular);
}

TEST(Glyphs, ACharacterNoFontHasIsABoxNotedOnceAJob) {
    const char32_t none = U'\U0010FFFD'; // a private use character
    ASSERT_FALSE(anyFaceHas(none));
    const Printed out = print(kUtf8 + "\xf4\x8f\xbf\xbd"
                                      "A\xf4\x8f\xbf\xbd\n");
    EXPECT_EQ(out.text, "\U0010FFFD"
                        "A\U0010FFFD");
    EXPECT_EQ(std::count_if(
                  out.job.notes.begin(), out.job.notes.end(),
                  [](const emu::Note& n) { return n.text.find("U+10FFFD") != std::string::npos; }),
              1);
    // Drawn, not dropped: three cells of ink.
    const Image& page = out.job.pages.at(0).image;
    EXPECT_LE(inkBox(page).left, 1);
    EXPECT_GE(inkBox(page).right, 2 * 12 + 2);
}

// Code table 1's box drawing ----------------------------------------------------------------

// Generators draw rules with byte 95 of table 1: a full line of them is one unbroken rule on one
// line of paper, not letters of another table that wrap.
TEST(Katakana, RuleOfBoxDrawingBytesIsOneUnbrokenLine) {
    const Printed out = print("\x1bt\x01"s + std::string(48, '\x95') + "\n");
    ASSERT_EQ(out.job.pages.size(), 1u);
    const Image& page = out.job.pages[0].image;
    EXPECT_EQ(page.height, 30); // one line
    int fullRows = 0;
    for (int y = 0; y < page.height; ++y)
        fullRows += count(page, emu::kInk, 0, y, page.width, 1) == page.width;
    EXPECT_GE(fullRows, 1);
    std::string rule;
    for (int i = 0; i < 48; ++i)
        rule += "─";
    EXPECT_EQ(out.text, rule);
    EXPECT_EQ(out.encodings.front(), "Katakana");
    EXPECT_TRUE(out.job.notes.empty());
}

TEST(CodeTableSelection, AnUnknownNumberKeepsTheTableInForceAndIsNoted) {
    const Printed katakana = print("\x1bt\x01\x95\x98\n");
    const Printed unknown = print("\x1bt\x01\x1bt\x63\x95\x98\n");
    EXPECT_EQ(unknown.job.pages.at(0).image, katakana.job.pages.at(0).image);
    EXPECT_EQ(unknown.text, "─┌");
    ASSERT_EQ(unknown.job.notes.size(), 1u);
    EXPECT_NE(unknown.job.notes[0].text.find("ESC t 99"), std::string::npos);
}

// Thai: vowels and tone marks above and below print in their letter's cell ------------------

struct ThaiLine {
    const char* name;
    std::string select;
    std::string plain;  // letters alone
    std::string marked; // the same letters, marks after the first
    std::string text;   // what the record reads for the marked line
};

const ThaiLine kThaiLines[] = {
    {"ToneMark", "\x1bt\x15", "\xa1\xa1", "\xa1\xe8\xa1", "ก่ก"},
    {"VowelAndToneStacked", "\x1bt\x15", "\xb7\xb9", "\xb7\xd5\xe8\xb9", "ที่น"},
    {"VowelBelow", "\x1bt\x15", "\xa1\xa1", "\xa1\xd8\xa1", "กุก"},
    {"Thai42", "\x1bt\x14", "\xa1\xa1", "\xa1\xe0\xa1", "ก่ก"},
    {"Utf8", kUtf8, "กก", "ก่ก", "ก่ก"},
};

class ThaiMarks : public ::testing::TestWithParam<ThaiLine> {};

// The mark adds ink to its letter's cell and moves nothing after it; the record keeps it.
TEST_P(ThaiMarks, PrintInTheCellOfTheirLetter) {
    const ThaiLine& c = GetParam();
    const Printed plain = print(c.select + c.plain + "\n");
    const Printed marked = print(c.select + c.marked + "\n");
    EXPECT_EQ(marked.text, c.text);
    EXPECT_TRUE(marked.job.notes.empty());
    const Image& before = plain.job.pages.at(0).image;
    const Image& after = marked.job.pages.at(0).image;
    ASSERT_EQ(after.height, before.height);
    const int cell = emu::cellSize(emu::Font::A).width;
    EXPECT_GT(count(after, emu::kInk, 0, 0, cell, after.height),
              count(before, emu::kInk, 0, 0, cell, before.height));
    EXPECT_EQ(inkBox(after).right, inkBox(before).right);
    for (int y = 0; y < after.height; ++y)
        for (int x = cell; x < 2 * cell; ++x)
            ASSERT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Lines, ThaiMarks, ::testing::ValuesIn(kThaiLines),
                         [](const auto& row) { return std::string(row.param.name); });

// Character styles of compatible printers -----------------------------------------------------

TEST(Italic, LeansTheCharactersAndEsc5EndsIt) {
    const Image plain = renderJob("I\n").pages.at(0).image;
    const Image italic = renderJob("\x1b"
                                   "4I\n")
                             .pages.at(0)
                             .image;
    const Image ended = renderJob("\x1b"
                                  "4\x1b"
                                  "5I\n")
                            .pages.at(0)
                            .image;
    EXPECT_EQ(ended, plain);
    const Box box = inkBox(plain);
    // The stem's left edge: where it is in the top and the bottom row of the letter.
    const auto leftInk = [](const Image& image, int y) {
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == emu::kInk)
                return x;
        return -1;
    };
    EXPECT_EQ(leftInk(plain, box.top), leftInk(plain, box.bottom - 1));
    EXPECT_GE(leftInk(italic, box.top) - leftInk(italic, box.bottom - 1), 2);
    EXPECT_EQ(countInk(italic), countInk(plain)); // leaned, not thinned
    // ESC 4 n: n 1 on, n 0 off.
    EXPECT_EQ(renderJob("\x1b"
                        "4\x01I\n")
                  .pages.at(0)
                  .image,
              italic);
    EXPECT_EQ(renderJob("\x1b"
                        "4\x01\x1b"
                        "4\x00I\n"s)
                  .pages.at(0)
                  .image,
              plain);
}

// One-colour paper prints red as black, and the job says so once.
TEST(RedColour, PrintsBlackOnOneColourPaperNotedOnce) {
    const emu::RenderedJob plain = renderJob("ABCDE\n");
    const emu::RenderedJob red = renderJob("\x1br\x01"
                                           "AB\x1br\x00"
                                           "C\x1br\x31"
                                           "DE\n"s);
    EXPECT_EQ(red.pages.at(0).image, plain.pages.at(0).image);
    ASSERT_EQ(red.notes.size(), 1u);
    EXPECT_NE(red.notes[0].text.find("red"), std::string::npos);
    EXPECT_TRUE(renderJob("\x1br\x00"
                          "A\n"s)
                    .notes.empty());
}

} // namespace
} // namespace vq371::test
