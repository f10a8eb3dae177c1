// Text past one byte a character, and the character styles of compatible printers: the code
// tables' box drawing, UTF-8 and the Kanji code systems decoded as Python's codecs decode them,
// the Kanji encodings of the Chinese, Taiwanese and Korean models against Python's encoders,
// each character drawn from the face whose cmap has it (FreeType's word, not ours), what no
// font has drawn as a box and noted, italic, red and an unknown table.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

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
// The bytes fed in pieces that end at each of `cuts` (ascending), as reads from a port end.
Printed print(const std::string& bytes, emu::RenderSettings settings = {},
              const std::vector<std::size_t>& cuts = {}) {
    emu::JobJsonRecorder record;
    emu::JobRenderer renderer(glyphs(), std::move(settings));
    renderer.setLayoutListener(&record);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        renderer.feed(std::string_view(bytes).substr(from, cut - from));
        from = cut;
    }
    renderer.feed(std::string_view(bytes).substr(from));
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

// Kanji mode on the models sold for China, Taiwan and Korea ------------------------------------

// The text, given as UTF-8, in the encoding of Python's codec.
std::string encoded(const std::string& utf8, const std::string& codec) {
    return python("import sys; sys.stdout.buffer.write(bytes.fromhex(\"" + hex(utf8) +
                  R"(").decode("utf-8").encode(")" + codec + "\"))");
}

emu::RenderSettings kanjiModel(emu::Encoding setting) {
    emu::RenderSettings settings;
    settings.kanji = setting;
    return settings;
}

const std::string kKanjiOn = "\x1c&";

struct KanjiModel {
    const char* name;
    emu::Encoding setting;
    const char* codec; // Python's
    std::string text;  // what the encoder is given
    // A character the slicing test lays across the parser's text runs (GB18030's of four bytes).
    std::string across;
    std::string wide;     // a character of two cells
    const char* encoding; // as the record names it
};

const KanjiModel kKanjiModels[] = {
    {"Gb18030", emu::Encoding::Gb18030, "gb18030", "合计：人民币 120 元，谢谢惠顾 € Größe ¥5", "Ä",
     "中", "GB18030"},
    {"Big5", emu::Encoding::Big5, "big5", "總計：新台幣 120 元，謝謝光臨", "總", "臺", "Big5"},
    {"KsC5601", emu::Encoding::KsC5601, "euc_kr", "합계: 12,000원 감사합니다 €", "한", "가",
     "KS C 5601"},
};

class KanjiModels : public ::testing::TestWithParam<KanjiModel> {};

TEST_P(KanjiModels, RecordCarriesTheTextTheEncoderWasGiven) {
    const KanjiModel& c = GetParam();
    const std::string bytes = encoded(c.text, c.codec);
    ASSERT_FALSE(bytes.empty());
    const Printed out = print(kKanjiOn + bytes + "\n", kanjiModel(c.setting));
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.encodings, std::vector<std::string>(out.encodings.size(), c.encoding));
    EXPECT_FALSE(out.encodings.empty());
    EXPECT_TRUE(out.job.notes.empty()) << out.job.notes.front().text;
}

// The same characters as the same text in UTF-8 print the same dots; a wide one takes two
// cells: 24 fill the 576 dots of a line, a 25th starts the next.
TEST_P(KanjiModels, PrintsAsUtf8DoesWideCharactersInTwoCells) {
    const KanjiModel& c = GetParam();
    const Printed kanji = print(kKanjiOn + encoded(c.text, c.codec) + "\n", kanjiModel(c.setting));
    const Printed utf8 = print(kUtf8 + c.text + "\n");
    ASSERT_EQ(kanji.job.pages.size(), 1u);
    EXPECT_EQ(kanji.job.pages[0].image, utf8.job.pages.at(0).image);

    std::string row;
    for (int i = 0; i < 24; ++i)
        row += c.wide;
    const Image full =
        print(kKanjiOn + encoded(row, c.codec) + "\n", kanjiModel(c.setting)).job.pages.at(0).image;
    const Image over =
        print(kKanjiOn + encoded(row + c.wide, c.codec) + "\n", kanjiModel(c.setting))
            .job.pages.at(0)
            .image;
    EXPECT_EQ(full.height, renderJob("A\n").pages.at(0).image.height);
    EXPECT_GT(inkBox(full).right, 576 - 24);
    EXPECT_GT(over.height, full.height);
}

// However the port's reads cut the stream (inside a character, between a character and a
// command, across the parser's text runs of 4096 bytes), the page and its text are the same.
TEST_P(KanjiModels, EverySlicingPrintsTheSame) {
    const KanjiModel& c = GetParam();
    const emu::RenderSettings model = kanjiModel(c.setting);
    const std::string across = encoded(c.across, c.codec);
    const std::string text = encoded(c.text, c.codec);
    const std::string first = c.text.substr(0, 3); // a character, three bytes of UTF-8
    // Emphasis on between two characters.
    const std::string emphasised = "\x1b"
                                   "E\x01";
    std::vector<std::string> streams = {kKanjiOn + across + encoded(first, c.codec) + emphasised +
                                        text + "\n"};
    std::vector<std::string> texts = {c.across + first + c.text};
    for (std::size_t before = 4093; before < 4096; ++before) {
        std::string stream = kKanjiOn;
        stream.append(before, 'a');
        stream += across;
        stream += text;
        stream += '\n';
        streams.push_back(stream);
        texts.push_back(std::string(before, 'a') + c.across + c.text);
    }
    std::mt19937 random(19);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::string& stream = streams[i];
        const Printed whole = print(stream, model);
        EXPECT_EQ(whole.text, texts[i]);
        EXPECT_TRUE(whole.job.notes.empty());
        std::vector<std::vector<std::size_t>> slicings;
        const std::size_t near = i == 0 ? 1 : 4090, far = i == 0 ? stream.size() : 4104;
        for (std::size_t cut = near; cut < far; ++cut)
            slicings.push_back({cut});
        std::vector<std::size_t> everyByte(stream.size() - 1);
        std::iota(everyByte.begin(), everyByte.end(), 1);
        slicings.push_back(everyByte);
        for (int k = 0; k < 20; ++k) {
            std::vector<std::size_t> cuts(5);
            for (std::size_t& cut : cuts)
                cut = std::uniform_int_distribution<std::size_t>(1, stream.size() - 1)(random);
            std::sort(cuts.begin(), cuts.end());
            slicings.push_back(cuts);
        }
        for (const auto& cuts : slicings) {
            const Printed sliced = print(stream, model, cuts);
            ASSERT_EQ(sliced.text, whole.text) << ::testing::PrintToString(cuts);
            ASSERT_EQ(sliced.job.pages.size(), whole.job.pages.size());
            for (std::size_t p = 0; p < whole.job.pages.size(); ++p)
                ASSERT_EQ(sliced.job.pages[p].image, whole.job.pages[p].image)
                    << ::testing::PrintToString(cuts);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, KanjiModels, ::testing::ValuesIn(kKanjiModels),
                         [](const auto& row) { return std::string(row.param.name); });

// What is no character of the model's encoding prints as U+FFFD and is noted: a byte that
// starts none, a lead byte whose next byte cannot follow it (that byte starts afresh), a
// well-formed sequence of no character (one U+FFFD for all of it), one cut off by a command.
struct BrokenKanji {
    const char* name;
    emu::Encoding setting;
    std::string bytes;
    std::string text;
    const char* note;
};

const BrokenKanji kBrokenKanji[] = {
    {"Gb18030TrailBelowRange", emu::Encoding::Gb18030, "A\x81 B", "A\uFFFD B", "malformed"},
    {"Gb18030FourByteThirdWrong", emu::Encoding::Gb18030, "\x81\x30 X", "\uFFFD0 X", "malformed"},
    {"Gb18030FourBytesOfNoCharacter", emu::Encoding::Gb18030, "\x84\x31\xa5\x30Z", "\uFFFDZ",
     "malformed"},
    {"Gb18030StrayBytes", emu::Encoding::Gb18030, "\x80Z\xff", "\uFFFDZ\uFFFD", "malformed"},
    {"Big5StrayBytes", emu::Encoding::Big5, "\x80Z\xff", "\uFFFDZ\uFFFD", "malformed"},
    {"Big5TrailOutOfRange", emu::Encoding::Big5, "\xa4\x80Z", "\uFFFD\uFFFDZ", "malformed"},
    {"Big5CutOffByACommand", emu::Encoding::Big5, "\xa4\x1b!\x00Z"s, "\uFFFDZ", "cut off"},
    {"KsC5601LeadOutOfRange", emu::Encoding::KsC5601, "\x81\xa1Z", "\uFFFD\uFFFDZ", "malformed"},
    {"KsC5601TrailOutOfRange", emu::Encoding::KsC5601, "\xb0\x41Z", "\uFFFDAZ", "malformed"},
    {"KsC5601PairOfNoCharacter", emu::Encoding::KsC5601, "\xc9\xa1Z", "\uFFFDZ", "malformed"},
};

class BrokenKanjiText : public ::testing::TestWithParam<BrokenKanji> {};

TEST_P(BrokenKanjiText, PrintsReplacementCharactersAndIsNoted) {
    const BrokenKanji& c = GetParam();
    const Printed out = print(kKanjiOn + c.bytes + "\n", kanjiModel(c.setting));
    EXPECT_EQ(out.text, c.text);
    EXPECT_TRUE(noted(out.job, c.note));
}

INSTANTIATE_TEST_SUITE_P(Encodings, BrokenKanjiText, ::testing::ValuesIn(kBrokenKanji),
                         [](const auto& row) { return std::string(row.param.name); });

// FS C chooses among the Japanese code systems: a Chinese model keeps its own, notes it once a
// job, and after ESC @ Kanji mode is its own encoding still.
TEST(KanjiModels, FsCIsIgnoredAndEscAtKeepsTheModelsEncoding) {
    const std::string gb = encoded("中文", "gb18030");
    const std::string fsC1 = "\x1c\x43\x01";
    const Printed out = print(fsC1 + kKanjiOn + gb + "\n" + fsC1 + "\x1b@" + kKanjiOn + gb + "\n",
                              kanjiModel(emu::Encoding::Gb18030));
    EXPECT_EQ(out.text, "中文中文");
    EXPECT_EQ(out.encodings, (std::vector<std::string>{"GB18030", "GB18030"}));
    EXPECT_EQ(std::count_if(out.job.notes.begin(), out.job.notes.end(),
                            [](const emu::Note& n) {
                                return n.text.find("FS C") != std::string::npos &&
                                       n.text.find("GB18030") != std::string::npos;
                            }),
              1);
    // A Japanese model obeys it.
    const Printed japanese = print(fsC1 + kKanjiOn + encoded("中文", "cp932") + "\n");
    EXPECT_EQ(japanese.text, "中文");
    EXPECT_TRUE(japanese.job.notes.empty());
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
