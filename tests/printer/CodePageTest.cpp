// Code page 1252 narrowing and widening, and the UTF-8 conversions.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "printer/Bytes.h"
#include "printer/CodePage.h"

namespace vq371::test {
namespace {

// Code page 1252 as Microsoft publishes it (bytes 80-9F; every other byte is its own unit),
// with the five undefined bytes standing for the C1 controls of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

constexpr char16_t expectedWide(unsigned b) {
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
}

TEST(CodePage, WidensEveryByteByTheTable) {
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(widenByte(static_cast<std::uint8_t>(b)), expectedWide(b)) << b;
}

TEST(CodePage, WideningThenNarrowingGivesBackEveryByte) {
    std::string all;
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(narrowUnit(widenByte(static_cast<std::uint8_t>(b))), b) << b;
        all += static_cast<char>(b);
    }
    const Text16 wide = widen(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(narrow(wide), all);
}

TEST(CodePage, EmptyTexts) {
    EXPECT_EQ(widen(""), u"");
    EXPECT_EQ(narrow(u""), "");
}

struct UnitCase {
    std::string name;
    char16_t unit;
    std::uint8_t byte;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.name;
}

class NarrowUnit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(NarrowUnit, GivesByte) {
    EXPECT_EQ(narrowUnit(GetParam().unit), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Units, NarrowUnit,
                         ::testing::ValuesIn(std::vector<UnitCase>{
                             {"nul", 0x0000, 0x00},
                             {"del", 0x007F, 0x7F},
                             {"c1_80_not_in_1252", 0x0080, 0x3F},
                             {"c1_81_undefined_byte", 0x0081, 0x81},
                             {"c1_9D_undefined_byte", 0x009D, 0x9D},
                             {"c1_9F_not_in_1252", 0x009F, 0x3F},
                             {"nbsp", 0x00A0, 0xA0},
                             {"c_cedilla", 0x00E7, 0xE7},
                             {"y_diaeresis", 0x00FF, 0xFF},
                             {"euro", 0x20AC, 0x80},
                             {"S_caron_in_1252", 0x0160, 0x8A},
                             {"Y_diaeresis_in_1252", 0x0178, 0x9F},
                             {"f_hook_in_1252", 0x0192, 0x83},
                             {"A_macron", 0x0100, 'A'},
                             {"a_ogonek", 0x0105, 'a'},
                             {"C_acute", 0x0106, 'C'},
                             {"L_stroke", 0x0141, 'L'},
                             {"l_stroke", 0x0142, 'l'},
                             {"o_double_acute", 0x0151, 'o'},
                             {"d_stroke", 0x0111, 'd'},
                             {"g_caron", 0x01E7, 'g'},
                             {"u_diaeresis_macron", 0x01D6, 'u'},
                             {"s_comma_below", 0x0219, 's'},
                             {"b_stroke", 0x0180, 'b'},
                             {"y_stroke_end_of_ext_b", 0x024F, 'y'},
                             {"e_circumflex_hook_above", 0x1EC3, 'e'},
                             {"dotless_i_no_diacritic", 0x0131, 0x3F},
                             {"ij_ligature", 0x0132, 0x3F},
                             {"LJ_digraph", 0x01C7, 0x3F},
                             {"Lj_digraph", 0x01C8, 0x3F},
                             {"long_s", 0x017F, 0x3F},
                             {"eng", 0x014B, 0x3F},
                             {"greek_alpha", 0x03B1, 0x3F},
                             {"cyrillic_a", 0x0430, 0x3F},
                             {"snowman", 0x2603, 0x3F},
                             {"cjk", 0x4E2D, 0x3F},
                             {"high_surrogate", 0xD800, 0x3F},
                             {"high_surrogate_last", 0xDBFF, 0x3F},
                             {"low_surrogate", 0xDC00, 0x3F},
                             {"low_surrogate_last", 0xDFFF, 0x3F},
                             {"replacement_char", 0xFFFD, 0x3F},
                             {"noncharacter_FFFF", 0xFFFF, 0x3F},
                         }),
                         [](const auto& test) { return test.param.name; });

bool asciiLetter(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

TEST(CodePage, LatinExtendedAGivesBaseLetters) {
    // Of U+0100-017F, 1252 has seven; these eight are no letter with a diacritic.
    const std::u16string none = u"\u0131\u0132\u0133\u0138\u0149\u014A\u014B\u017F";
    for (char16_t u = 0x0100; u <= 0x017F; ++u) {
        const std::uint8_t b = narrowUnit(u);
        bool in1252 = false;
        for (char16_t w : kCp1252High)
            in1252 = in1252 || w == u;
        if (in1252)
            EXPECT_EQ(widenByte(b), u) << std::hex << unsigned(u);
        else if (none.find(u) != std::u16string::npos)
            EXPECT_EQ(b, 0x3F) << std::hex << unsigned(u);
        else
            EXPECT_TRUE(asciiLetter(b)) << std::hex << unsigned(u);
    }
}

TEST(CodePage, LatinExtendedBMostlyBaseLetters) {
    int letters = 0;
    for (char16_t u = 0x0180; u <= 0x024F; ++u) {
        const std::uint8_t b = narrowUnit(u);
        EXPECT_TRUE(b == 0x3F || asciiLetter(b) || u == 0x0192) << std::hex << unsigned(u);
        letters += asciiLetter(b) ? 1 : 0;
    }
    EXPECT_GT(letters, 120); // most of the block's 208 units
}

TEST(CodePage, NarrowReplacesOnlyTheUnitsOutside1252) {
    EXPECT_EQ(narrow(u"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144 \u20AC5"),
              "Zaz\xF3lc gesla jazn \x80"
              "5");
    EXPECT_EQ(narrow(u"\u00C7\u00E3o \u2603!"), "\xC7\xE3o ?!");
}

TEST(CodePage, SurrogatePairGivesTwoQuestionMarks) {
    EXPECT_EQ(narrow(u"a\U0001F600b"), "a??b");
    EXPECT_EQ(narrow(Text16{u'x', char16_t(0xDC00), char16_t(0xD800)}), "x??");
}

// ---- UTF-8 -----------------------------------------------------------------------------------

TEST(Utf8, RoundTripsEveryBmpUnitAndSupplementaryPlanes) {
    Text16 all;
    for (char32_t u = 1; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF)
            all += static_cast<char16_t>(u);
    for (char32_t cp : {0x10000u, 0x1F600u, 0x10FFFFu}) {
        all += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        all += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    EXPECT_EQ(fromUtf8(toUtf8(all)), all);
}

TEST(Utf8, KnownEncodings) {
    EXPECT_EQ(toUtf8(u"Fun\u00E7\u00E3o"), "Fun\xC3\xA7\xC3\xA3o");
    EXPECT_EQ(toUtf8(u"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(Text16(1, u'\0')), std::string(1, '\0'));
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(fromUtf8(""), u"");
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(toUtf8(Text16{char16_t(0xD800)}), "\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8(Text16{u'a', char16_t(0xDC00), u'b'}), "a\xEF\xBF\xBD"
                                                            "b");
    EXPECT_EQ(toUtf8(Text16{char16_t(0xDC00), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8(Text16{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
              "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

struct BadUtf8 {
    std::string name;
    std::string in;
    Text16 out;
};

void PrintTo(const BadUtf8& c, std::ostream* os) {
    *os << c.name;
}

class FromUtf8Invalid : public ::testing::TestWithParam<BadUtf8> {};

TEST_P(FromUtf8Invalid, ReplacesEachMaximalSubpart) {
    EXPECT_EQ(fromUtf8(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromUtf8Invalid,
                         ::testing::ValuesIn(std::vector<BadUtf8>{
                             {"lone_continuation", "a\x80z", u"a\uFFFDz"},
                             {"overlong_nul", "\xC0\x80", u"\uFFFD\uFFFD"},
                             {"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                             {"truncated_three", "\xE2\x82", u"\uFFFD"},
                             {"truncated_then_ascii", "\xE2\x82x", u"\uFFFDx"},
                             {"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                             {"above_10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                             {"truncated_four", "\xF0\x9F\x98", u"\uFFFD"},
                             {"FF", "\xFF", u"\uFFFD"},
                             {"F5", "\xF5\x80", u"\uFFFD\uFFFD"},
                             {"latin1_text", "a\xE7\xE3o", u"a\uFFFD\uFFFDo"},
                         }),
                         [](const auto& test) { return test.param.name; });

} // namespace
} // namespace vq371::test
