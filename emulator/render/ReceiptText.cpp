// The receipt's text room: characters and ESC * bands gather in the line buffer and print on LF
// (or ESC J, ESC d), on a line as tall as its tallest character or band, placed by the
// alignment, margins and tab stops.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>

#include "emulator/render/Receipt.h"

namespace vq371::emu {

namespace {

// Italic leans a dot to the right every kSlantRows rows, up from the bottom row.
constexpr int kSlantRows = 5;

// Burns a character's dots into the line, each dot sx x sy; turned clockwise (the cell's left
// column becomes its top row) when rotated, slanted when italic.
void stamp(Image& line, const Cell& cell, int x, int y, int sx, int sy, bool rotated, bool italic,
           std::uint8_t ink) {
    const int width = cell.size.width, height = cell.size.height;
    const bool plain = sx == 1 && sy == 1 && !rotated && !italic && x >= 0 && y >= 0 &&
                       x + width <= line.width && y + height <= line.height;
    if (plain) { // the common case: straight into the rows, burnt dot after burnt dot
        for (int cy = 0; cy < height; ++cy) {
            std::uint8_t* row =
                line.pixels.data() +
                static_cast<std::size_t>(y + cy) * static_cast<std::size_t>(line.width) +
                static_cast<std::size_t>(x);
            for (unsigned bits = cell.rows[static_cast<std::size_t>(cy)]; bits != 0;
                 bits &= bits - 1)
                row[std::countr_zero(bits)] = ink;
        }
        return;
    }
    if (!rotated) { // scaled or slanted: a run of burnt dots in a row is one rectangle
        for (int cy = 0; cy < height; ++cy) {
            const int lean = italic ? (height - 1 - cy) * sy / kSlantRows : 0;
            for (unsigned bits = cell.rows[static_cast<std::size_t>(cy)]; bits != 0;) {
                const int first = std::countr_zero(bits);
                const int run = std::countr_one(bits >> first);
                line.fill(x + first * sx + lean, y + cy * sy, run * sx, sy, ink);
                bits &= bits + (bits & (0u - bits)); // the lowest run cleared
            }
        }
        return;
    }
    for (int cy = 0; cy < height; ++cy) // turned: dot by dot
        for (int cx = 0; cx < width; ++cx)
            if (cell.at(cx, cy)) {
                const int dx = height - 1 - cy;
                const int dy = cx;
                const int lean = italic ? (width - 1 - dy) * sy / kSlantRows : 0;
                line.fill(x + dx * sx + lean, y + dy * sy, sx, sy, ink);
            }
}

std::string codePoint(char32_t unit) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unit));
    return text;
}

} // namespace

void Receipt::textCommand(const Event& e) {
    switch (e.cmd) {
    case Cmd::Text:
        if (text_.style.encoding() != Encoding::CodeTable)
            return multiByteText(e);
        for (std::size_t i = 0; i < e.data.size(); ++i)
            place(static_cast<std::uint8_t>(e.data[i]), e.offset + i);
        return;
    case Cmd::PrintColour:
        // The paper here takes one colour, as most receipt printers' does: red prints black.
        if (text_.style.red && !std::exchange(redNoted_, true))
            note(e.offset, "ESC r selects red: this paper prints one colour, so the red "
                           "characters print black");
        return;
    case Cmd::KanjiCode:
        // Printers sold for China, Taiwan and Korea have one Kanji encoding; FS C is Japanese.
        if (!text_.style.kanjiCodeSelectable() && !std::exchange(kanjiCodeNoted_, true))
            note(e.offset,
                 "warning: FS C chooses among Japanese code systems, which this "
                 "printer has not: ignored, Kanji mode stays " +
                     std::string(encodingName(text_.style.kanjiSetting, text_.style.table)));
        return;
    case Cmd::LineFeed:
        return printLine(text_.lineSpacing);
    case Cmd::CarriageReturn:
        return;
    case Cmd::Justify:
        // The printer takes the alignment only at the start of a line.
        if (!line_.empty())
            note(e.offset, "warning: ESC a inside a line is ignored");
        else if (digit(e.n) >= 0 && digit(e.n) <= 2)
            text_.justify = digit(e.n);
        return;
    case Cmd::LineSpacing:
        text_.lineSpacing = e.n;
        return;
    case Cmd::DefaultSpacing:
        text_.lineSpacing = TextSettings{}.lineSpacing;
        return;
    case Cmd::Tab:
        return tab();
    case Cmd::TabStops:
        text_.tabStops.clear();
        for (char c : e.data)
            if (text_.tabStops.empty() || static_cast<std::uint8_t>(c) > text_.tabStops.back())
                text_.tabStops.push_back(static_cast<std::uint8_t>(c));
        return;
    case Cmd::AbsolutePosition:
        if (!moveTo(static_cast<std::uint8_t>(e.params[0]) +
                    256 * static_cast<std::uint8_t>(e.params[1])))
            note(e.offset, "warning: ESC $ to a position behind the line or past the area: "
                           "ignored");
        return;
    case Cmd::RelativePosition: {
        const auto move = static_cast<std::int16_t>(static_cast<std::uint8_t>(e.params[0]) |
                                                    static_cast<std::uint8_t>(e.params[1]) << 8);
        if (!moveTo(lineWidth_ + move))
            note(e.offset, "warning: ESC \\ to a position behind the line or past the area: "
                           "ignored");
        return;
    }
    case Cmd::LeftMargin:
    case Cmd::AreaWidth:
        // Taken at the start of a line only, as the printer does.
        if (!line_.empty())
            return note(e.offset, "warning: " + std::string(e.name) + " inside a line is ignored");
        (e.cmd == Cmd::LeftMargin ? text_.leftMargin : text_.areaWidth) =
            static_cast<std::uint8_t>(e.params[0]) + 256 * static_cast<std::uint8_t>(e.params[1]);
        return;
    case Cmd::UserCharsDefine:
    case Cmd::UserCharsDelete:
        return userCharacters(e);
    case Cmd::CodeTable:
        // The style took the table; a number of no table leaves the one in force.
        if (!codeTableByNumber(e.n))
            note(e.offset, "warning: ESC t " + std::to_string(e.n) +
                               " names no code table of this printer: the table in force stays");
        return;
    default:
        return;
    }
}

// In page mode, lines run across the whole area ESC W sets.
int Receipt::areaLeft() const {
    return pageMode_.on ? 0 : std::min(text_.leftMargin, settings_.paperDots - 1);
}

// The printing area right of the left margin: GS W, cut at the paper's edge.
int Receipt::areaWidth() const {
    if (pageMode_.on)
        return pageWidth();
    return std::max(1, std::min(text_.areaWidth, settings_.paperDots - areaLeft()));
}

void Receipt::place(std::uint8_t byte, std::size_t offset, char32_t unit) {
    const Style& style = text_.style;
    const bool fromTable = unit == 0 && byte >= 0x80 && style.table != CodeTable::Wpc1252;
    // A Thai mark prints in the cell of the letter before it: no room of its own.
    const bool mark = !line_.empty() && line_.back().glyph &&
                      combinesWithLetterBefore(fromTable ? decodeByte(style.table, byte) : unit);
    const auto advance = [&style, unit, mark] {
        if (mark)
            return 0;
        CellSize cell = cellSize(style.smallFont() ? Font::B : Font::A);
        if (unit != 0 && isWide(unit))
            cell.width *= 2;
        return ((style.rotated ? cell.height : cell.width) + style.spacing) *
               style.printedWidthScale();
    };
    int width = advance();
    if (!line_.empty() && lineWidth_ + width > areaWidth()) {
        printLine(text_.lineSpacing);
        width = advance(); // the line's end may have ended SO's double width
    }
    line_.push_back({byte, style, width, true, offset, -1, unit});
    lineWidth_ += width;
    if ((unit != 0 || fromTable) && cellOf(line_.back()).missing)
        noteMissing(unit != 0 ? unit : decodeByte(style.table, byte), offset);
}

void Receipt::multiByteText(const Event& e) {
    const Encoding encoding = text_.style.encoding();
    std::string_view bytes = e.data;
    std::size_t at = e.offset;
    std::string joined; // a character begun in the run before, ended in this one
    if (!partial_.empty()) {
        joined = partial_ + std::string(bytes.substr(0, 3));
        const Decoded d = decodeMultiByte(encoding, joined);
        if (d.length == 0 && joined.size() < 4 && bytes.size() < 3) {
            partial_ = joined; // still not whole
            return;
        }
        const std::size_t taken = std::max<std::size_t>(d.length, 1);
        if (d.malformed || d.length == 0)
            noteMalformed(partialAt_, "warning: a malformed " +
                                          std::string(encodingName(encoding, text_.style.table)) +
                                          " sequence: printed as U+FFFD");
        place('?', partialAt_, d.length == 0 ? U'\uFFFD' : d.unit);
        // The bytes of this run the character took; a malformed start takes only its own.
        const std::size_t fromRun = taken > partial_.size() ? taken - partial_.size() : 0;
        bytes.remove_prefix(fromRun);
        at += fromRun;
        partial_.clear();
    }
    while (!bytes.empty()) {
        const Decoded d = decodeMultiByte(encoding, bytes);
        if (d.length == 0) { // cut off by the end of the run: the next may end it
            partial_ = bytes;
            partialAt_ = at;
            return;
        }
        if (d.malformed)
            noteMalformed(at, "warning: a malformed " +
                                  std::string(encodingName(encoding, text_.style.table)) +
                                  " sequence: printed as U+FFFD");
        place('?', at, d.unit);
        bytes.remove_prefix(d.length);
        at += d.length;
    }
}

void Receipt::endMultiByteText() {
    noteMalformed(partialAt_,
                  "warning: a " +
                      std::string(encodingName(text_.style.encoding(), text_.style.table)) +
                      " character cut off: printed as U+FFFD");
    place('?', partialAt_, U'\uFFFD');
    partial_.clear();
}

// Codes the font has a user-defined character for print it while ESC % has them on, in every
// code table (they are all ASCII below 80).
const Cell& Receipt::cellOf(const Placed& p) const {
    const Font font = p.style.smallFont() ? Font::B : Font::A;
    const bool bold = p.style.emphasised || p.style.doubleStrike;
    if (p.unit != 0)
        return glyphs_.character(font, bold, p.unit);
    if (p.style.userDefined)
        if (const Cell* user = userGlyphs_.find(font, p.byte))
            return *user;
    return p.style.table == CodeTable::Wpc1252 ? glyphs_.cell(font, bold, p.byte)
                                               : glyphs_.cell(font, bold, p.style.table, p.byte);
}

void Receipt::userCharacters(const Event& e) {
    const Font font = text_.style.smallFont() ? Font::B : Font::A;
    if (e.cmd == Cmd::UserCharsDelete) {
        if (!userGlyphs_.remove(font, e.n))
            note(e.offset, "warning: ESC ? " + std::to_string(e.n) +
                               ": no code a user-defined character takes, ignored");
        return;
    }
    const UserCharDefinition definition = readUserChars(e, cellSize(font).width);
    if (!definition.fault.empty())
        return note(e.offset, "warning: ESC & refused, nothing defined: " + definition.fault);
    userGlyphs_.define(font, definition);
}

void Receipt::noteMalformed(std::size_t offset, const std::string& text) {
    if (++malformed_ <= kMaxMalformedNotes)
        note(offset, text);
}

void Receipt::noteMissing(char32_t unit, std::size_t offset) {
    if (missingNoted_.size() < 256 && missingNoted_.insert(unit).second)
        note(offset,
             "warning: no font has the character " + codePoint(unit) + ": printed as a box");
}

// Blank space to a position in the line, in dots from the area's left edge; false when the
// position is behind the line's end or past the area.
bool Receipt::moveTo(int position) {
    if (position < lineWidth_ || position > areaWidth())
        return false;
    if (position > lineWidth_)
        line_.push_back({' ', text_.style, position - lineWidth_, false, offset_});
    lineWidth_ = position;
    return true;
}

// HT: to the next tab stop, counted in characters of font A (B) at the present size and
// spacing; a stop past the area, or none left, leaves the position where it is.
void Receipt::tab() {
    const Style& style = text_.style;
    const CellSize cell = cellSize(style.smallFont() ? Font::B : Font::A);
    const int column = (cell.width + style.spacing) * style.printedWidthScale();
    for (int stop : text_.tabStops)
        if (stop * column > lineWidth_) {
            moveTo(stop * column);
            return;
        }
}

// The columns past the area's edge are left out, as the printers leave them.
void Receipt::band(const Image& image, std::size_t offset) {
    const int room = areaWidth() - lineWidth_;
    if (room < image.width)
        note(offset, "warning: ESC * runs past the printing area: " +
                         std::to_string(image.width - std::max(room, 0)) + " of its " +
                         std::to_string(image.width) + " columns of dots left out");
    if (room <= 0)
        return;
    const int width = std::min(room, image.width);
    bands_.push_back(width < image.width ? image.crop(0, 0, width, image.height) : image);
    line_.push_back({0, text_.style, width, false, offset, static_cast<int>(bands_.size() - 1)});
    lineWidth_ += width;
}

int Receipt::tallestInLine() const {
    int tallest = 0;
    for (const Placed& p : line_) {
        const CellSize cell = cellSize(p.style.smallFont() ? Font::B : Font::A);
        if (p.glyph)
            tallest = std::max(tallest,
                               (p.style.rotated ? cell.width : cell.height) * p.style.heightScale);
        else if (p.band >= 0)
            tallest = std::max(tallest, bands_[static_cast<std::size_t>(p.band)].height);
    }
    return tallest;
}

void Receipt::printLine(int feedRows) {
    // SO's double width lasts to the line's end, also where the line is full and wraps.
    text_.style.expandedLine = false;
    if (line_.empty())
        return advance(feedRows);
    const int tallest = tallestInLine();
    const int rows = std::max(feedRows, tallest);
    if (pageMode_.on) {
        pageLine(rows, tallest);
        pageMode_.y += rows;
    } else {
        roomFor(rows); // a line is far shorter than a page
        const int top = page_.height;
        feed(rows);
        if (drawing()) {
            // Drawn straight onto the paper just fed; upside down (the line turns as a whole),
            // drawn apart first and then laid on the page.
            const bool apart = line_.front().style.upsideDown;
            if (apart) {
                lineImage_.width = settings_.paperDots;
                lineImage_.height = rows;
                lineImage_.pixels.assign(static_cast<std::size_t>(settings_.paperDots) *
                                             static_cast<std::size_t>(rows),
                                         kPaper);
            }
            drawLine(apart ? lineImage_ : page_, apart ? 0 : top, tallest);
            if (apart) {
                std::reverse(lineImage_.pixels.begin(), lineImage_.pixels.end());
                page_.paste(lineImage_, 0, top);
            }
        }
        reportLine(top, rows, tallest);
    }
    line_.clear();
    bands_.clear();
    lineWidth_ = 0;
}

// Characters and bands stand on the line's bottom edge, base + tallest in line.
void Receipt::drawLine(Image& line, int base, int tallest) {
    const int room = areaWidth() - lineWidth_;
    int x = areaLeft() + (text_.justify == 1 ? room / 2 : text_.justify == 2 ? room : 0);
    int letterX = x; // where the last character that took room was drawn
    for (const Placed& p : line_) {
        if (p.band >= 0) {
            const Image& band = bands_[static_cast<std::size_t>(p.band)];
            line.paste(band, x, base + tallest - band.height);
        }
        if (!p.glyph) {
            x += p.advance;
            continue;
        }
        // A mark (no advance of its own) goes into its letter's cell.
        const int at = p.advance != 0 ? x : letterX;
        letterX = at;
        const int sx = p.style.printedWidthScale(), sy = p.style.heightScale;
        const Cell& cell = cellOf(p);
        const int h = p.style.rotated ? cell.size.width : cell.size.height;
        // Characters of one line stand on a common bottom edge.
        const int y = base + tallest - h * sy;
        if (p.style.reverse)
            line.fill(at, y, p.advance, h * sy, kInk);
        stamp(line, cell, at, y, sx, sy, p.style.rotated, p.style.italic,
              p.style.reverse ? kPaper : kInk);
        // Neither reversed nor turned characters are underlined.
        if (p.style.underline && !p.style.reverse && !p.style.rotated)
            line.fill(at, base + tallest - p.style.underline, p.advance, p.style.underline, kInk);
        x += p.advance;
    }
}

void Receipt::flushLine() {
    if (!line_.empty())
        printLine(text_.lineSpacing);
}

} // namespace vq371::emu
