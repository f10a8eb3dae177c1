// The character style: what the style commands leave set, for the transcript and the paper alike.
#pragma once

#include <cstdint>

#include "emulator/protocol/Event.h"
#include "emulator/protocol/TextEncoding.h"
#include "printer/CodeTables.h"

namespace vq371::emu {

// The character attributes text prints with, as the style commands leave them.
struct Style {
    bool fontB = false;
    bool emphasised = false;
    bool doubleStrike = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    std::uint8_t underline = 0; // dots, 0 for none
    // Character size, 1 to 8 times: GS ! sets any, ESC ! double width and height set 2.
    std::uint8_t widthScale = 1;
    std::uint8_t heightScale = 1;
    bool reverse = false;     // GS B: white on black
    bool upsideDown = false;  // ESC {: the line turned by 180 degrees
    bool rotated = false;     // ESC V: each character turned 90 degrees clockwise
    std::uint8_t spacing = 0; // ESC SP: dots right of each character, before enlarging
    // ESC t: the table the bytes are characters of (before any ESC t, the printer's own)
    CodeTable table = CodeTable::Wpc1252;
    // The printer's setting: the table it starts with and ESC @ returns to.
    CodeTable powerOnTable = CodeTable::Wpc1252;

    bool italic = false; // ESC 4 / ESC 5: slanted
    // SI / ESC SI until DC2: condensed, which the compatible receipt printers that take these
    // ESC/P forms print in their smaller font (48 columns become 64 on 80 mm paper), as font B.
    bool condensed = false;
    // SO / ESC SO: double width until DC4 or the end of the line, as on the ESC/P printers and
    // the receipt printers that copy them (a few keep it until DC4 instead: only a stream that
    // leaves it on past the line's end prints apart).
    bool expandedLine = false;
    bool red = false; // ESC r: the second colour, on paper that has one
    // ESC %: codes with a user-defined character (ESC &) print it instead of the font's.
    bool userDefined = false;
    // FS &: multi-byte characters in kanjiCode; FS ( C: UTF-8, which outranks both.
    bool kanji = false;
    Encoding kanjiCode = Encoding::Jis;
    bool utf8 = false;
    // The printer's setting (see kanjiSettingByName): Jis lets FS C choose kanjiCode, any other
    // is kanjiCode for good.
    Encoding kanjiSetting = Encoding::Jis;

    // The style at power-on of a printer set to this table and Kanji encoding.
    static Style poweredOn(CodeTable table, Encoding kanjiSetting = Encoding::Jis) {
        Style style;
        style.table = style.powerOnTable = table;
        style.kanjiCode = style.kanjiSetting = kanjiSetting;
        return style;
    }

    // FS C chooses the Kanji code system on Japanese models only.
    bool kanjiCodeSelectable() const { return kanjiSetting == Encoding::Jis; }

    // How the text bytes in this style are characters.
    Encoding encoding() const {
        return utf8 ? Encoding::Utf8 : kanji ? kanjiCode : Encoding::CodeTable;
    }

    // Font B: chosen by ESC M or ESC !, or condensed.
    bool smallFont() const { return fontB || condensed; }
    // The width characters print at: SO widens a character of normal width to double.
    std::uint8_t printedWidthScale() const {
        return expandedLine && widthScale < 2 ? std::uint8_t{2} : widthScale;
    }

    bool operator==(const Style&) const = default;
};

void applyStyle(Style& style, const Event& event);

} // namespace vq371::emu
