// The ESC t code tables: the number each table answers to, letters from the published charts,
// and every byte of every table standing for a character of its own.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "printer/CodeTables.h"

namespace vq371::test {
namespace {

struct Letter {
    std::uint8_t number; // ESC t n
    const char* table;
    std::uint8_t byte;
    char16_t unit;
};

void PrintTo(const Letter& l, std::ostream* os) {
    *os << l.table << " byte " << int(l.byte);
}

class CodeTableLetters : public ::testing::TestWithParam<Letter> {};

TEST_P(CodeTableLetters, DecodeAsTheChartShows) {
    const Letter& l = GetParam();
    const std::optional<CodeTable> table = codeTableByNumber(l.number);
    ASSERT_TRUE(table);
    EXPECT_EQ(codeTableName(*table), l.table);
    EXPECT_EQ(int(decodeByte(*table, l.byte)), int(l.unit));
}

const Letter kLetters[] = {
    {0, "PC437", 0xC4, u'\u2500'}, // box drawing
    {0, "PC437", 0xB3, u'\u2502'}, {0, "PC437", 0xDB, u'\u2588'},
    {0, "PC437", 0x87, u'ç'},      {0, "PC437", 0xE1, u'ß'},
    {2, "PC850", 0x87, u'ç'},      {2, "PC850", 0xC6, u'ã'},
    {2, "PC850", 0xE4, u'õ'},      {2, "PC850", 0xC7, u'Ã'},
    {2, "PC850", 0xD5, u'\u0131'}, // dotless i, where PC858 has the euro
    {3, "PC860", 0x84, u'ã'},      {3, "PC860", 0x94, u'õ'},
    {3, "PC860", 0x8E, u'Ã'},      {3, "PC860", 0x99, u'Õ'},
    {3, "PC860", 0x80, u'Ç'},      {3, "PC860", 0x87, u'ç'},
    {3, "PC860", 0x91, u'À'},      {3, "PC860", 0x8C, u'Ô'},
    {4, "PC863", 0x84, u'Â'},      {5, "PC865", 0x9B, u'ø'},
    {5, "PC865", 0xAF, u'¤'},      {16, "WPC1252", 0x80, u'€'},
    {16, "WPC1252", 0xE7, u'ç'},   {16, "WPC1252", 0xE3, u'ã'},
    {17, "PC866", 0x80, u'А'},     {17, "PC866", 0xA0, u'а'},
    {17, "PC866", 0xE0, u'р'},     {17, "PC866", 0xF0, u'Ё'},
    {18, "PC852", 0xA4, u'Ą'},     {18, "PC852", 0x88, u'ł'},
    {18, "PC852", 0x9F, u'č'},     {19, "PC858", 0xD5, u'€'},
    {19, "PC858", 0xC6, u'ã'},
};

INSTANTIATE_TEST_SUITE_P(Charts, CodeTableLetters, ::testing::ValuesIn(kLetters),
                         [](const auto& p) {
                             return std::string(p.param.table) + "_" + std::to_string(p.param.byte);
                         });

constexpr std::uint8_t kNumbers[] = {0, 2, 3, 4, 5, 16, 17, 18, 19};

TEST(CodeTables, EveryByteIsItsOwnCharacterAndAsciiStaysAscii) {
    for (std::uint8_t n : kNumbers) {
        const CodeTable table = *codeTableByNumber(n);
        std::set<char16_t> units;
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t u = decodeByte(table, static_cast<std::uint8_t>(b));
            units.insert(u);
            if (b < 0x80) {
                EXPECT_EQ(int(u), int(b)) << codeTableName(table);
            }
        }
        EXPECT_EQ(units.size(), 256u) << codeTableName(table);
    }
}

TEST(CodeTables, NumbersWithoutATableSelectNothing) {
    for (unsigned n = 0; n < 256; ++n) {
        const bool known =
            std::find(std::begin(kNumbers), std::end(kNumbers), n) != std::end(kNumbers);
        EXPECT_EQ(codeTableByNumber(static_cast<std::uint8_t>(n)).has_value(), known) << n;
    }
}

TEST(CodeTables, DecodesAPortugueseLineInPc860) {
    EXPECT_EQ(decode(CodeTable::Pc860, "Cora\x87\x84o, p\x84o e a\x87\x94"
                                       "es"),
              u"Coração, pão e açõ"
              u"es");
}

// A table prints as characters exactly the bytes it decodes to no control character; the
// parser reads the others as commands, so the two may never disagree.
TEST(CodeTableCharacters, AreTheBytesThatDecodeToNoControl) {
    for (unsigned n = 0; n < 256; ++n) {
        const std::optional<CodeTable> table = codeTableByNumber(static_cast<std::uint8_t>(n));
        if (!table)
            continue;
        const std::array<bool, 256>& characters = characterBytes(*table);
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t u = decodeByte(*table, static_cast<std::uint8_t>(b));
            const bool control = u < 0x20 || (u >= 0x7F && u < 0xA0);
            EXPECT_EQ(characters[b], !control) << codeTableName(*table) << " byte " << b;
        }
    }
}

} // namespace
} // namespace vq371::test
