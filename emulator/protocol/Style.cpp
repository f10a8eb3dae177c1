// How each style command changes the character style.
#include "emulator/protocol/Style.h"

namespace vq371::emu {

void applyStyle(Style& s, const Event& e) {
    switch (e.cmd) {
    case Cmd::Initialize:
        s = Style::poweredOn(s.powerOnTable, s.kanjiSetting);
        break;
    case Cmd::PrintMode:
        s.fontB = e.n & 0x01;
        s.emphasised = e.n & 0x08;
        s.doubleHeight = e.n & 0x10;
        s.doubleWidth = e.n & 0x20;
        s.underline = (e.n & 0x80) ? 1 : 0;
        s.widthScale = s.doubleWidth ? 2 : 1;
        s.heightScale = s.doubleHeight ? 2 : 1;
        // The font and the width set outright: the last command received counts.
        s.condensed = s.expandedLine = false;
        break;
    case Cmd::CharSize:
        s.expandedLine = false;
        s.widthScale = static_cast<std::uint8_t>(((e.n >> 4) & 0x07) + 1);
        s.heightScale = static_cast<std::uint8_t>((e.n & 0x07) + 1);
        s.doubleWidth = s.widthScale > 1;
        s.doubleHeight = s.heightScale > 1;
        break;
    case Cmd::Emphasis:
        s.emphasised = e.n & 0x01;
        break;
    case Cmd::Reverse:
        s.reverse = e.n & 0x01;
        break;
    case Cmd::UpsideDown:
        s.upsideDown = e.n & 0x01;
        break;
    case Cmd::Rotate:
        if (digit(e.n) >= 0 && digit(e.n) <= 2)
            s.rotated = digit(e.n) > 0;
        break;
    case Cmd::CodeTable:
        if (const auto table = codeTableByNumber(e.n))
            s.table = *table;
        break;
    case Cmd::CharSpacing:
        s.spacing = e.n;
        break;
    case Cmd::DoubleStrike:
        s.doubleStrike = e.n & 0x01;
        break;
    case Cmd::Font:
        if (digit(e.n) == 0 || digit(e.n) == 1) {
            s.fontB = digit(e.n) == 1;
            s.condensed = false;
        }
        break;
    case Cmd::Underline:
        if (digit(e.n) >= 0 && digit(e.n) <= 2)
            s.underline = static_cast<std::uint8_t>(digit(e.n));
        break;
    case Cmd::ItalicOn:
    case Cmd::ItalicOff:
        s.italic = e.cmd == Cmd::ItalicOn;
        break;
    case Cmd::Italic:
        s.italic = e.n & 0x01;
        break;
    case Cmd::CondensedOn:
    case Cmd::CondensedOff:
        s.condensed = e.cmd == Cmd::CondensedOn;
        break;
    case Cmd::ExpandedLine:
    case Cmd::ExpandedOff:
        s.expandedLine = e.cmd == Cmd::ExpandedLine;
        break;
    // The commands that print the line end SO's double width. CR does not: it prints nothing
    // on this printer.
    case Cmd::LineFeed:
    case Cmd::FeedLines:
    case Cmd::FeedDots:
        s.expandedLine = false;
        break;
    case Cmd::PrintColour:
        if (digit(e.n) == 0 || digit(e.n) == 1)
            s.red = digit(e.n) == 1;
        break;
    case Cmd::UserCharsOn:
        s.userDefined = e.n & 0x01;
        break;
    case Cmd::KanjiOn:
    case Cmd::KanjiOff:
        s.kanji = e.cmd == Cmd::KanjiOn;
        break;
    case Cmd::KanjiCode:
        if (s.kanjiCodeSelectable() && digit(e.n) >= 0 && digit(e.n) <= 2)
            s.kanjiCode = digit(e.n) == 0   ? Encoding::Jis
                          : digit(e.n) == 1 ? Encoding::ShiftJis
                                            : Encoding::ShiftJis2004;
        break;
    case Cmd::CharacterEncoding:
        if (digit(e.m) == 1 || digit(e.m) == 2)
            s.utf8 = digit(e.m) == 2;
        break;
    default:
        break;
    }
}

} // namespace vq371::emu
