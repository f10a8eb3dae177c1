// Characters of every ESC t table have glyphs: the same character looks the same whichever
// table brings it, and the characters 1252 lacks (box drawing, Cyrillic, Polish) are drawn.
#include <gtest/gtest.h>

#include "RenderSupport.h"

namespace vq371::test {
namespace {

using emu::Cell;
using emu::Font;

int inkOf(const Cell& c) {
    return static_cast<int>(std::count(c.dots.begin(), c.dots.end(), true));
}

TEST(CodeTableGlyphs, OneCharacterOneGlyphWhicheverTableBringsIt) {
    const emu::Glyphs& g = glyphs();
    for (Font font : {Font::A, Font::B}) {
        for (bool bold : {false, true}) {
            // ç: 87 in PC437/PC850/PC860, E7 in 1252.
            EXPECT_EQ(g.cell(font, bold, CodeTable::Pc860, 0x87).dots,
                      g.cell(font, bold, 0xE7).dots);
            EXPECT_EQ(g.cell(font, bold, CodeTable::Pc850, 0xC6).dots,
                      g.cell(font, bold, 0xE3).dots);
            // € at D5 in PC858 and 80 in 1252.
            EXPECT_EQ(g.cell(font, bold, CodeTable::Pc858, 0xD5).dots,
                      g.cell(font, bold, 0x80).dots);
            EXPECT_EQ(g.cell(font, bold, CodeTable::Pc866, 'A').dots, g.cell(font, bold, 'A').dots);
            // ─ in PC437 and PC850 alike.
            EXPECT_EQ(g.cell(font, bold, CodeTable::Pc437, 0xC4).dots,
                      g.cell(font, bold, CodeTable::Pc850, 0xC4).dots);
        }
    }
}

TEST(CodeTableGlyphs, CharactersOutside1252AreDrawnNotReplaced) {
    const emu::Glyphs& g = glyphs();
    const Cell& question = g.cell(Font::A, false, '?');
    struct Case {
        CodeTable table;
        std::uint8_t byte;
    } cases[] = {
        {CodeTable::Pc437, 0xC4}, // ─
        {CodeTable::Pc437, 0xDB}, // █
        {CodeTable::Pc866, 0x80}, // А
        {CodeTable::Pc866, 0x84}, // Д
        {CodeTable::Pc852, 0x88}, // ł
        {CodeTable::Pc850, 0xD5}, // ı
    };
    std::vector<std::vector<bool>> seen;
    for (const Case& c : cases) {
        const Cell& cell = g.cell(Font::A, false, c.table, c.byte);
        EXPECT_GT(inkOf(cell), 4) << int(c.byte);
        EXPECT_NE(cell.dots, question.dots) << int(c.byte);
        seen.push_back(cell.dots);
    }
    // Д is not А with another name.
    EXPECT_NE(seen[2], seen[3]);
    // The full block burns most of its cell.
    EXPECT_GT(inkOf(g.cell(Font::A, false, CodeTable::Pc437, 0xDB)), 12 * 24 / 2);
}

// The Thai tables print from the Thai face: every Thai character they hold has a glyph.
TEST(CodeTableGlyphs, ThaiTablesHaveAGlyphForEveryThaiCharacter) {
    const emu::Glyphs& g = glyphs();
    int thai = 0;
    for (std::uint8_t number : {20, 21, 22, 23, 24, 26}) {
        const std::optional<CodeTable> table = codeTableByNumber(number);
        ASSERT_TRUE(table) << int(number);
        for (int b = 0x80; b < 0x100; ++b) {
            const char16_t u = decodeByte(*table, static_cast<std::uint8_t>(b));
            if (u < 0x0E00 || u > 0x0E7F)
                continue;
            ++thai;
            for (bool bold : {false, true}) {
                const Cell& cell = g.cell(Font::A, bold, *table, static_cast<std::uint8_t>(b));
                EXPECT_FALSE(cell.missing) << int(number) << " byte " << b;
                EXPECT_GT(inkOf(cell), 2) << int(number) << " byte " << b;
            }
        }
    }
    EXPECT_GT(thai, 6 * 80);
}

} // namespace
} // namespace vq371::test
