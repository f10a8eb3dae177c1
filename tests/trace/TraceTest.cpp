// The trace block, the hex and decimal renderers and TBytesToAnsiString.
#include <string>

#include <gtest/gtest.h>

#include "printer/Bytes.h"
#include "printer/CodePage.h"
#include "printer/Conversion.h"
#include "trace/Trace.h"

namespace vq371::test {
namespace {

// Builds a 256-byte string holding each byte value from 0 to 255 in ascending order, so one input
// reaches every entry the renderers can produce.
std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b)
        s += static_cast<char>(b);
    return s;
}

// Reads a hex text back: a blank, then two hex digits, per byte.
Bytes parseHex(const std::string& text) {
    Bytes out;
    if (text.size() % 3 != 0)
        ADD_FAILURE() << "length " << text.size() << " is not a multiple of 3";
    // The bound i + 2 < size reads only complete three-character groups; for " 1B 61" (length 6)
    // it reads "1B" at 0 and "61" at 3, giving bytes 27 and 97.
    for (std::size_t i = 0; i + 2 < text.size(); i += 3) {
        EXPECT_EQ(text[i], ' ') << i;
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
    }
    return out;
}

// Reads a decimal text back: a blank before each number.
Bytes parseDecimal(const std::string& text) {
    Bytes out;
    std::size_t i = 0;
    // Each number runs from a blank to the next blank or the end; empty text yields empty Bytes.
    while (i < text.size()) {
        EXPECT_EQ(text[i], ' ') << i;
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != ' ')
            ++j;
        const std::string number = text.substr(i + 1, j - i - 1);
        EXPECT_FALSE(number.empty());
        // Rejects leading zeros except a lone "0", so " 007" fails here, which holds the renderer
        // to its rule of printing each value without padding.
        EXPECT_TRUE(number == "0" || number[0] != '0') << "leading zero in " << number;
        out.push_back(static_cast<std::uint8_t>(std::stoi(number)));
        i = j;
    }
    return out;
}

struct RenderCase {
    std::string name;
    Bytes cmd;
    std::string hexText;
    std::string decimalText;
};

// Makes gtest show a parameter as its case name in failure output instead of dumping its fields.
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

class Renderers : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Renderers, GiveHexAndDecimalText) {
    const RenderCase& c = GetParam();
    const CommandString cmd(c.cmd.begin(), c.cmd.end());
    EXPECT_EQ(format(cmd), c.hexText);
    // The decimal text is checked through the hex text, widened first because HexToInt takes
    // Text16.
    EXPECT_EQ(HexToInt(widen(format(cmd))), c.decimalText);
}

// The last argument names each instantiated test after its case, so names must stay valid
// identifiers, hence the underscores.
INSTANTIATE_TEST_SUITE_P(ByteStrings, Renderers,
                         ::testing::ValuesIn(std::vector<RenderCase>{
                             {"empty", {}, "", ""},
                             {"alignment_prefix", hex("1B 61 30"), " 1B 61 30", " 27 97 48"},
                             {"byte_00", hex("00"), " 00", " 0"},
                             {"byte_FF", hex("FF"), " FF", " 255"},
                             {"c_cedilla_1252", hex("E7"), " E7", " 231"},
                             {"upper_case_digits", hex("AB CD EF 0A"), " AB CD EF 0A",
                              " 171 205 239 10"},
                         }),
                         [](const auto& test) { return test.param.name; });

// Checks single bytes first, then all 256 together; ASSERT stops on a wrong length because
// parseHex would then misread every group after it.
TEST(Renderers, RoundTripEveryByte) {
    for (int b = 0; b < 256; ++b) {
        const CommandString one(1, static_cast<char>(b));
        const std::string h = format(one);
        ASSERT_EQ(h.size(), 3u);
        EXPECT_EQ(parseHex(h), Bytes{static_cast<std::uint8_t>(b)});
        EXPECT_EQ(parseDecimal(HexToInt(widen(h))), Bytes{static_cast<std::uint8_t>(b)});
    }
    const std::string all = allBytes();
    const std::string h = format(all);
    EXPECT_EQ(h.size(), 3u * 256u);
    EXPECT_EQ(parseHex(h), bytesOf(all));
    EXPECT_EQ(parseDecimal(HexToInt(widen(h))), bytesOf(all));
}

TEST(Renderers, NBytesGive3NHexCharactersAndNNumbers) {
    // 0x7F renders as " 7F" and " 127", so n bytes give 3n hex characters but 4n decimal
    // characters; n = 0 covers the empty command.
    for (std::size_t n : {0u, 1u, 2u, 17u, 500u}) {
        const std::string cmd(n, '\x7F');
        EXPECT_EQ(format(cmd).size(), 3 * n);
        EXPECT_EQ(parseDecimal(HexToInt(widen(format(cmd)))).size(), n);
    }
}

TEST(HexToInt, AcceptsLowerCaseAndStopsBeforeAnIncompletePair) {
    EXPECT_EQ(HexToInt(u" ff 0a"), " 255 10");
    // In " 1B 6" the pair "1B" at positions 1 and 2 is read; the next pair would start at 5, which
    // is not below the length 5, so the lone "6" is dropped, and " " never enters the loop.
    EXPECT_EQ(HexToInt(u" 1B 6"), " 27");
    EXPECT_EQ(HexToInt(u" "), "");
    EXPECT_EQ(HexToInt(u""), "");
}

TEST(HexToInt, NonHexPairIsAConversionError) {
    // 'G' is not a hex digit, so the pair cannot be read and conversion throws.
    EXPECT_THROW((void)HexToInt(u" 1G"), ConversionError);
}

TEST(TBytesToAnsiString, SameBytesSameOrder) {
    EXPECT_EQ(TBytesToAnsiString({}), "");
    const std::string all = allBytes();
    const CommandString s = TBytesToAnsiString(CommandBytes(all.begin(), all.end()));
    EXPECT_EQ(s.size(), 256u);
    EXPECT_EQ(s, all);
}

TEST(TraceBlock, AlignmentPrefixExample) {
    // The bytes E7 and E3 in the description must come out as ç and ã, as the expected line shows.
    const TraceBlock b = traceBlock("ESC a n", "Sele\xE7\xE3o de Alinhamento", "\x1B\x61\x30");
    const TraceBlock expected = {
        u"",
        u"Função - ESC a n",
        u"Descrição - Seleção de Alinhamento",
        u"Codigo Hexa   :  1B 61 30",
        u"",
        u"Codigo Decimal:  27 97 48",
        u"",
    };
    // Compares through UTF-8 so a mismatch prints readably, and reports lines counted from 1.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(toUtf8(b[i]), toUtf8(expected[i])) << "line " << i + 1;
}

TEST(TraceBlock, EmptyCommandLeavesNothingAfterTheColons) {
    const TraceBlock b = traceBlock("", "", "");
    EXPECT_EQ(b[1], u"Função - ");
    EXPECT_EQ(b[2], u"Descrição - ");
    EXPECT_EQ(b[3], u"Codigo Hexa   : ");
    EXPECT_EQ(b[5], u"Codigo Decimal: ");
    EXPECT_EQ(b[0], u"");
    EXPECT_EQ(b[4], u"");
    EXPECT_EQ(b[6], u"");
}

TEST(TraceBlock, DescriptionWithLineFeedAndCode1252Bytes) {
    // The line feed passes through unchanged, while byte 0x80 must widen to U+20AC.
    const TraceBlock b = traceBlock("GS k m n d1...dn", "linha 1\nlinha 2 \x80", "");
    EXPECT_EQ(b[1], u"Função - GS k m n d1...dn");
    EXPECT_EQ(b[2], u"Descrição - linha 1\nlinha 2 \u20AC");
}

TEST(TraceBlock, LinesFourAndSixAreFormatAndHexToIntOfEveryByte) {
    const std::string all = allBytes();
    const TraceBlock b = traceBlock("M", "D", all);
    EXPECT_EQ(b[3], u"Codigo Hexa   : " + widen(format(all)));
    // Both prefixes are 16 characters long, so " 00" and " 0" put the first digit at index 17 on
    // both lines.
    EXPECT_EQ(b[5], u"Codigo Decimal: " + widen(HexToInt(widen(format(all)))));
    // The first byte's hex digits and decimal value start in the same column.
    EXPECT_EQ(b[3].find(u"00"), b[5].find(u'0'));
}

// find_first_not_of returning npos means no character other than a hyphen appears.
TEST(SeparatorLine, Is117Hyphens) {
    const Text16 s = separatorLine();
    EXPECT_EQ(s.size(), 117u);
    EXPECT_EQ(s.find_first_not_of(u'-'), Text16::npos);
}

} // namespace
} // namespace vq371::test
