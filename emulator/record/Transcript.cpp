// Decoding of every command into its mnemonic and meaning, and the line layout of a transcript.
#include "emulator/record/Transcript.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "emulator/protocol/UserChars.h"
#include "emulator/render/Glyphs.h"
#include "printer/CodePage.h"
#include "printer/Symbologies.h"

namespace vq371::emu {

namespace {

std::string strf(const char* fmt, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Bytes of a code table as UTF-8; bytes that are no character of the table show as \xNN.
std::string quote(CodeTable table, std::string_view bytes) {
    const std::array<bool, 256>& characters = characterBytes(table);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (!characters[b])
            out += strf("\\x%02X", b);
        else if (b < 0x80)
            out.push_back(c);
        else
            out += toUtf8(Text16(1, decodeByte(table, b)));
    }
    return out;
}

std::string hex(std::string_view bytes, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i)
        out += strf(i ? " %02X" : "%02X", static_cast<std::uint8_t>(bytes[i]));
    if (bytes.size() > max)
        out += strf(" … (%zu bytes)", bytes.size());
    return out;
}

std::string barcode(const Event& e) {
    const auto symbology = symbologyByNumber(e.m);
    std::string out = strf("GS k %u — ", e.m);
    out += symbology ? symbologyInfo(*symbology).mnemonic : "?";
    std::string_view data = e.data;
    bool setC = false;
    if (symbology && symbologyInfo(*symbology).data == BarcodeData::CodeSets) {
        if (data.size() >= 2 && data[0] == '{' && data[1] >= 'A' && data[1] <= 'C') {
            out += strf(" set %c", data[1]);
            setC = data[1] == 'C';
            data.remove_prefix(2);
        } else {
            out += " without a code set";
        }
    }
    out += strf(", %zu data bytes", data.size());
    if (data.empty())
        return out;
    if (!setC)
        return out + ": " + quote(CodeTable::Wpc1252, data);
    // Set C packs two digits into each byte.
    out += ": ";
    for (char c : data) {
        const auto v = static_cast<std::uint8_t>(c);
        out += v <= 99 ? strf("%02u", v) : strf("\\x%02X", v);
    }
    return out;
}

std::string qrLevel(std::uint8_t n) {
    // The console sends the level as 0-3; the manual's own values are the digits '0'-'3'.
    static constexpr std::array<char, 4> levels = {'L', 'M', 'Q', 'H'};
    const int d = digit(n);
    if (d >= 0 && d <= 3)
        return strf("GS ( k fn 69 — QR error correction %c", levels[static_cast<unsigned>(d)]);
    return strf("GS ( k fn 69 — QR error correction %u: no such level, ignored", n);
}

std::string styleNote(const Style& s) {
    std::string out;
    const auto add = [&out](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    if (s.fontB)
        add("font B");
    if (s.condensed)
        add("condensed");
    if (s.emphasised)
        add("emphasised");
    if (s.doubleStrike)
        add("double-strike");
    if (s.widthScale > 2 || s.heightScale > 2) {
        add(strf("size %ux%u", s.widthScale, s.heightScale));
    } else {
        if (s.doubleHeight)
            add("double height");
        if (s.doubleWidth)
            add("double width");
    }
    if (s.expandedLine && !s.doubleWidth)
        add("double width to the line's end");
    if (s.underline)
        add(strf("underline %u dot%s", s.underline, s.underline > 1 ? "s" : ""));
    if (s.reverse)
        add("reverse");
    if (s.upsideDown)
        add("upside down");
    if (s.rotated)
        add("turned 90°");
    if (s.italic)
        add("italic");
    if (s.red)
        add("red");
    if (s.userDefined)
        add("user-defined characters");
    if (s.encoding() != Encoding::CodeTable)
        add(std::string(encodingName(s.encoding(), s.table)));
    return out.empty() ? out : " [" + out + "]";
}

// A command without a description of its own: its mnemonic, parameter bytes and the size of its
// data.
std::string named(const Event& e) {
    std::string out(e.name);
    for (char p : e.params)
        out += strf(" %u", static_cast<std::uint8_t>(p));
    if (e.declared > 0)
        out += strf(" — %zu bytes of data", e.declared);
    return out;
}

std::string answered(std::string_view reply) {
    return reply.empty() ? "not answered" : "answered " + hex(reply, 16);
}

std::string printMode(std::uint8_t n) {
    Style s;
    Event e;
    e.cmd = Cmd::PrintMode;
    e.n = n;
    applyStyle(s, e);
    const std::string note = styleNote(s);
    return strf("ESC ! %u — ", n) + (note.empty() ? "normal" : note.substr(2, note.size() - 3));
}

// ESC &: the codes, font and size of the characters, or why the printer refuses them.
std::string userCharacters(const Event& e, const Style& style) {
    const Font font = style.smallFont() ? Font::B : Font::A;
    const UserCharDefinition def = readUserChars(e, cellSize(font).width);
    std::string out = named(e) + " — define user-defined character";
    if (def.first == def.last)
        out += " " + userCodeName(def.first);
    else
        out += "s " + userCodeName(def.first) + " to " + userCodeName(def.last);
    out += font == Font::A ? " of font A" : " of font B";
    if (!def.fault.empty())
        return out + ": refused, " + def.fault;
    if (def.chars.empty())
        return out;
    int narrowest = def.chars.front().width, widest = narrowest;
    for (const UserChar& c : def.chars) {
        narrowest = std::min(narrowest, c.width);
        widest = std::max(widest, c.width);
    }
    out += strf(", %d dots high, ", def.bytesHigh * 8);
    return out + (narrowest == widest ? strf("%d dots wide", widest)
                                      : strf("%d to %d dots wide", narrowest, widest));
}

} // namespace

std::string describe(const Event& e, const Style& style) {
    switch (e.cmd) {
    case Cmd::Text:
        if (style.encoding() != Encoding::CodeTable) // malformed sequences show as U+FFFD
            return "TEXT '" + textToUtf8(style.encoding(), style.table, e.data) + "'" +
                   styleNote(style);
        return "TEXT '" + quote(style.table, e.data) + "'" + styleNote(style);
    case Cmd::CarriageReturn:
        return "CR";
    case Cmd::LineFeed:
        return "LF";
    case Cmd::Initialize:
        return "ESC @ — initialise";
    case Cmd::Justify: {
        static constexpr std::array<const char*, 3> where = {"left", "centre", "right"};
        const int d = digit(e.n);
        if (d >= 0 && d <= 2)
            return strf("ESC a %d — %s", d, where[static_cast<unsigned>(d)]);
        return strf("ESC a %u — no such alignment, ignored", e.n);
    }
    case Cmd::PrintMode:
        return printMode(e.n);
    case Cmd::DoubleStrike:
        return strf("ESC G %u — double-strike %s", e.n, (e.n & 1) ? "on" : "off");
    case Cmd::Font: {
        const int d = digit(e.n);
        if (d == 0 || d == 1)
            return strf("ESC M %d — font %c", d, d ? 'B' : 'A');
        return strf("ESC M %u — no such font, ignored", e.n);
    }
    case Cmd::Underline: {
        const int d = digit(e.n);
        if (d == 0)
            return "ESC - 0 — underline off";
        if (d == 1 || d == 2)
            return strf("ESC - %d — underline %d dot%s", d, d, d > 1 ? "s" : "");
        return strf("ESC - %u — no such underline, ignored", e.n);
    }
    case Cmd::LineSpacing:
        return strf("ESC 3 %u — line spacing %u dots", e.n, e.n);
    case Cmd::FullCut:
        return "ESC i — full cut";
    case Cmd::PartialCut:
        return "ESC m — partial cut";
    case Cmd::Cut: {
        // m 0/48/65/97/103 cut fully, the next of each partly; from 65 on, n dots are fed first.
        const std::uint8_t m = e.m;
        const bool partial = m == 1 || m == 49 || m == 66 || m == 98 || m == 104;
        const std::string feed =
            m >= 65 && e.params.size() > 1
                ? strf("feed %u dots, ", static_cast<std::uint8_t>(e.params[1]))
                : std::string();
        return named(e) + " — " + feed + (partial ? "partial cut" : "full cut");
    }
    case Cmd::PrintPage:
        return "ESC FF — print page data";
    case Cmd::StandardMode:
        return "ESC S — standard mode";
    case Cmd::PageMode:
        return "ESC L — page mode";
    case Cmd::PrintDirection: {
        static constexpr std::array<const char*, 4> starts = {
            "left to right from the top left", "bottom to top from the bottom left",
            "right to left from the bottom right", "top to bottom from the top right"};
        const int d = digit(e.n);
        if (d >= 0 && d <= 3)
            return strf("ESC T %u — page mode direction %s", e.n, starts[static_cast<unsigned>(d)]);
        return strf("ESC T %u — no such direction, ignored", e.n);
    }
    case Cmd::PrintArea: {
        const auto word = [&e](std::size_t i) {
            return static_cast<std::uint8_t>(e.params[i]) |
                   static_cast<unsigned>(static_cast<std::uint8_t>(e.params[i + 1])) << 8;
        };
        return strf("ESC W — page mode area at %u,%u, %u by %u dots", word(0), word(2), word(4),
                    word(6));
    }
    case Cmd::VerticalPosition:
        return strf("GS $ — page mode vertical position %u dots",
                    static_cast<std::uint8_t>(e.params[0]) |
                        static_cast<unsigned>(static_cast<std::uint8_t>(e.params[1])) << 8);
    case Cmd::VerticalMove:
        return strf("GS \\ — page mode vertical move %d dots",
                    static_cast<std::int16_t>(static_cast<std::uint8_t>(e.params[0]) |
                                              static_cast<std::uint8_t>(e.params[1]) << 8));
    case Cmd::FormFeed:
        return "FF — print the page and return to standard mode";
    case Cmd::CancelPage:
        return "CAN — clear the page mode area";
    case Cmd::DrawerPulse: {
        const int pin = digit(e.m);
        const std::string where =
            pin == 0 || pin == 1 ? strf("pin %d", pin ? 5 : 2) : strf("no such pin %u", e.m);
        return strf("DLE DC4 — drawer pulse %s, %u ms", where.c_str(), e.t * 100u);
    }
    case Cmd::StatusQuery:
        if (e.reply.empty())
            return strf("DLE EOT %u → not answered", e.n);
        if (e.reply.size() == 1)
            return strf("DLE EOT %u → answered %02X", e.n, static_cast<std::uint8_t>(e.reply[0]));
        return strf("DLE EOT %u → answered %02X and %zu more bytes", e.n,
                    static_cast<std::uint8_t>(e.reply[0]), e.reply.size() - 1);
    case Cmd::TransmitStatus:
        return strf("GS r %u → ", e.n) + answered(e.reply);
    case Cmd::PrinterInfo:
        return strf("GS I %u → ", e.n) + answered(e.reply);
    case Cmd::AutomaticStatus:
        if ((e.n & 0x0F) == 0)
            return strf("GS a %u — automatic status back off", e.n);
        return strf("GS a %u — automatic status back on → ", e.n) + answered(e.reply);
    case Cmd::NvLogo: {
        static constexpr std::array<const char*, 4> sizes = {"normal size", "double width",
                                                             "double height", "quadruple size"};
        const int d = digit(e.m);
        return strf("FS p %u %u — print stored logo %u, %s", e.n, e.m, e.n,
                    d >= 0 && d <= 3 ? sizes[static_cast<unsigned>(d)] : "no such size");
    }
    case Cmd::BarcodeHeight:
        return strf("GS h %u — barcode height %u dots", e.n, e.n);
    case Cmd::BarcodeWidth:
        return strf("GS w %u — barcode module width %u", e.n, e.n);
    case Cmd::Barcode:
        return barcode(e);
    case Cmd::QrModel:
        if (e.n == '1' || e.n == '2')
            return strf("GS ( k fn 65 — QR model %c", e.n);
        return strf("GS ( k fn 65 — QR model %u: no such model, ignored", e.n);
    case Cmd::QrModuleSize:
        return strf("GS ( k fn 67 — QR module size %u", e.n);
    case Cmd::QrErrorCorrection:
        return qrLevel(e.n);
    case Cmd::QrStore:
        return strf("GS ( k fn 80 — QR store %zu bytes", e.declared);
    case Cmd::QrPrint:
        return "GS ( k fn 81 — QR print";
    case Cmd::Unknown:
        return "UNKNOWN " + hex(e.data, 16) +
               (e.incomplete ? " — cut short by the end of the job" : "");
    case Cmd::KanjiOn:
        if (!style.kanjiCodeSelectable())
            return "FS & — Kanji mode on, " +
                   std::string(encodingName(style.kanjiSetting, style.table));
        return "FS & — Kanji mode on";
    case Cmd::KanjiOff:
        return "FS . — Kanji mode off";
    case Cmd::KanjiCode: {
        if (!style.kanjiCodeSelectable())
            return strf("FS C %u — ignored: this printer's Kanji mode is ", e.n) +
                   std::string(encodingName(style.kanjiSetting, style.table));
        static constexpr std::array<const char*, 3> systems = {"JIS", "Shift-JIS",
                                                               "Shift-JIS-2004"};
        const int d = digit(e.n);
        if (d >= 0 && d <= 2)
            return strf("FS C %u — Kanji code system %s", e.n, systems[static_cast<unsigned>(d)]);
        return strf("FS C %u — no such Kanji code system, ignored", e.n);
    }
    case Cmd::CharacterEncoding: {
        const int d = digit(e.m);
        if (d == 1 || d == 2)
            return strf("FS ( C fn 48 %u — characters %s", e.m,
                        d == 2 ? "in UTF-8" : "of the code tables, one byte each");
        return strf("FS ( C fn 48 %u — no such encoding, ignored", e.m);
    }
    case Cmd::ItalicOn:
        return "ESC 4 — italic on";
    case Cmd::ItalicOff:
        return "ESC 5 — italic off";
    case Cmd::Italic:
        return strf("ESC 4 %u — italic %s", e.n, e.n & 1 ? "on" : "off");
    case Cmd::CondensedOn:
        return std::string(e.name) + " — condensed on: the smaller font";
    case Cmd::CondensedOff:
        return std::string(e.name) + " — condensed off";
    case Cmd::ExpandedLine:
        return std::string(e.name) + " — double width to the end of the line";
    case Cmd::ExpandedOff:
        return std::string(e.name) + " — double width off";
    case Cmd::PrintColour: {
        const int d = digit(e.n);
        if (d == 0 || d == 1)
            return strf("ESC r %u — print in %s", e.n, d ? "red" : "black");
        return strf("ESC r %u — no such colour, ignored", e.n);
    }
    case Cmd::UserCharsDefine:
        return userCharacters(e, style);
    case Cmd::UserCharsOn:
        return strf("ESC %% %u — user-defined characters %s", e.n,
                    e.n & 0x01 ? "on" : "off: the font's own");
    case Cmd::UserCharsDelete:
        if (e.n < kFirstUserCode || e.n > kLastUserCode)
            return strf("ESC ? %u — no code a user-defined character takes, ignored", e.n);
        return strf("ESC ? %u — delete the user-defined character %s of font %c", e.n,
                    userCodeName(e.n).c_str(), style.smallFont() ? 'B' : 'A');
    case Cmd::Kanji:
    case Cmd::UserKanji:
        return named(e) + (e.what.empty() ? "" : " — " + std::string(e.what)) +
               " — taken, not drawn";
    case Cmd::Symbol2D:
        return named(e) + " — symbol not drawn";
    case Cmd::Symbol2DType: {
        static constexpr std::array<const char*, 3> kinds = {"PDF417", "Data Matrix", "QR code"};
        if (e.n < kinds.size())
            return strf("GS Z %u — ESC Z draws a %s", e.n, kinds[e.n]);
        return strf("GS Z %u — no such symbol, ignored", e.n);
    }
    case Cmd::Symbol2DNow:
        return named(e) + " — draw the symbol GS Z selected";
    case Cmd::Listed:
        return named(e) + " — " + std::string(e.what) + ": parsed, not drawn";
    case Cmd::Tab:
    case Cmd::CharSpacing:
    case Cmd::AbsolutePosition:
    case Cmd::RelativePosition:
    case Cmd::DefaultSpacing:
    case Cmd::TabStops:
    case Cmd::Emphasis:
    case Cmd::FeedDots:
    case Cmd::FeedLines:
    case Cmd::FeedBack:
    case Cmd::CharacterSet:
    case Cmd::CodeTable:
    case Cmd::Rotate:
    case Cmd::UpsideDown:
    case Cmd::DrawerKick:
    case Cmd::CharSize:
    case Cmd::Reverse:
    case Cmd::LeftMargin:
    case Cmd::AreaWidth:
    case Cmd::Smoothing:
    case Cmd::MotionUnits:
    case Cmd::RasterImage:
    case Cmd::ColumnImage:
    case Cmd::DefineDownloaded:
    case Cmd::PrintDownloaded:
    case Cmd::GraphicsStore:
    case Cmd::GraphicsPrint:
    case Cmd::NvGraphicsDefine:
    case Cmd::NvGraphicsPrint:
    case Cmd::NvGraphicsDelete:
    case Cmd::Graphics:
    case Cmd::GraphicsLarge:
    case Cmd::HriPosition:
    case Cmd::HriFont:
    case Cmd::Pdf417Columns:
    case Cmd::Pdf417Rows:
    case Cmd::Pdf417ModuleWidth:
    case Cmd::Pdf417RowHeight:
    case Cmd::Pdf417ErrorLevel:
    case Cmd::Pdf417Options:
    case Cmd::Pdf417Store:
    case Cmd::Pdf417Print:
    case Cmd::DataMatrixType:
    case Cmd::DataMatrixModule:
    case Cmd::DataMatrixStore:
    case Cmd::DataMatrixPrint:
        break;
    }
    return named(e);
}

void Transcript::onEvent(const Event& e) {
    applyStyle(style_, e); // a line feed too ends SO's double width
    if (e.cmd == Cmd::CarriageReturn || e.cmd == Cmd::LineFeed) {
        const char kind = e.cmd == Cmd::LineFeed ? '\n' : '\r';
        if (!breaks_.empty() && breaks_.back().kind == kind) {
            ++breaks_.back().count;
            return;
        }
        // A line holds a bounded number of runs, whatever alternation of CR and LF arrives.
        if (breaks_.size() == kMaxBreakRuns)
            flush();
        if (breaks_.empty())
            breaksOffset_ = e.offset;
        breaks_.push_back({kind, 1});
        return;
    }
    flush();
    sink_(e.offset, describe(e, style_));
}

void Transcript::flush() {
    if (breaks_.empty())
        return;
    std::string text;
    for (const BreakRun& run : breaks_) {
        text += text.empty() ? "" : " ";
        if (run.count > 1)
            text += strf("%zu×", run.count);
        text += run.kind == '\n' ? "LF" : "CR";
    }
    breaks_.clear();
    sink_(breaksOffset_, std::move(text));
}

std::string formatLine(std::size_t offset, const std::string& text) {
    return strf("%6zu  ", offset) + text;
}

} // namespace vq371::emu
