// The VQ-371 commands the emulator knows.
#include "emulator/protocol/Commands.h"

#include <array>

namespace vq371::emu {

namespace {

using L = Length;

std::uint8_t at(std::string_view params, std::size_t i) {
    return static_cast<std::uint8_t>(params[i]);
}

// GS v 0 m xL xH yL yH: x bytes a row, y rows.
std::size_t rasterLength(std::string_view p) {
    return std::size_t{at(p, 1) + 256u * at(p, 2)} * (at(p, 3) + 256u * at(p, 4));
}

// ESC * m nL nH: n columns of one byte (m 0, 1) or three (m 32, 33); other modes carry none.
std::size_t columnLength(std::string_view p) {
    const std::size_t columns = at(p, 1) + 256u * at(p, 2);
    switch (at(p, 0)) {
    case 0:
    case 1:
        return columns;
    case 32:
    case 33:
        return 3 * columns;
    default:
        return 0;
    }
}

// GS * x y: x * 8 columns of y bytes.
std::size_t downloadedLength(std::string_view p) {
    return std::size_t{at(p, 0)} * at(p, 1) * 8;
}

// GS 8 x p1 p2 p3 p4: a 32-bit count, low byte first, after x.
std::size_t count32(std::string_view p) {
    return at(p, 1) | std::size_t{at(p, 2)} << 8 | std::size_t{at(p, 3)} << 16 |
           std::size_t{at(p, 4)} << 24;
}

// The last two parameter bytes count the data, low byte first (ESC Z, FS g 1).
std::size_t trailingCount16(std::string_view p) {
    return at(p, p.size() - 2) + 256u * at(p, p.size() - 1);
}

// GS Q 0 m xL xH yL yH: x columns of y bytes.
std::size_t variableImageLength(std::string_view p) {
    return std::size_t{at(p, 2) + 256u * at(p, 3)} * (at(p, 4) + 256u * at(p, 5));
}

// FS 2 c1 c2: one 24 x 24 Kanji character, 72 bytes.
std::size_t kanjiCharLength(std::string_view) {
    return 72;
}

constexpr CommandRow fixed(std::string_view prefix, std::string_view name, Cmd cmd,
                           std::string_view params = {}, std::uint8_t first = 0x00,
                           std::uint8_t last = 0xFF) {
    return CommandRow{prefix, name, cmd, L::Fixed, params, first, last};
}

constexpr CommandRow computed(std::string_view prefix, std::string_view name, Cmd cmd,
                              std::string_view params,
                              std::size_t (*dataLength)(std::string_view)) {
    CommandRow row{prefix, name, cmd, L::Computed, params};
    row.dataLength = dataLength;
    row.keep = kMaxImageCommand;
    return row;
}

// A GS ( x row: function is x and the body's leading bytes.
constexpr CommandRow counted(std::string_view name, Cmd cmd, std::string_view function,
                             std::string_view params = {}, bool data = false,
                             std::size_t keep = kMaxCommandData) {
    CommandRow row{"\x1d(", name, cmd, L::Counted16, params, 0x00, 0xFF, function, data};
    row.keep = keep;
    return row;
}

// A command that draws nothing here, named with what it does. A first byte range tells rows of
// one prefix apart; its byte counts among the parameters.
constexpr CommandRow listed(std::string_view prefix, std::string_view name, std::string_view what,
                            std::string_view params = {}, std::uint8_t first = 0x00,
                            std::uint8_t last = 0xFF) {
    CommandRow row{prefix, name, Cmd::Listed, L::Fixed, params, first, last};
    row.what = what;
    return row;
}

constexpr CommandRow listedComputed(std::string_view prefix, std::string_view name,
                                    std::string_view what, std::string_view params,
                                    std::size_t (*dataLength)(std::string_view),
                                    std::uint8_t first = 0x00, std::uint8_t last = 0xFF) {
    CommandRow row{prefix, name, Cmd::Listed, L::Computed, params, first, last};
    row.dataLength = dataLength;
    row.what = what;
    return row;
}

// Every function of a counted family x (GS ( x, FS ( x, ESC ( x) that no row before it names:
// the body is taken whole whatever it holds.
constexpr CommandRow family(std::string_view prefix, std::string_view name, Cmd cmd,
                            std::string_view x, std::string_view what = {}) {
    CommandRow row{prefix, name, cmd, L::Counted16, {}, 0x00, 0xFF, x, true};
    row.what = what;
    return row;
}

constexpr std::array kCommands = {
    fixed("\n", "LF", Cmd::LineFeed),
    fixed("\r", "CR", Cmd::CarriageReturn),
    fixed("\t", "HT", Cmd::Tab),
    fixed("\x1b@", "ESC @", Cmd::Initialize),
    fixed("\x1b"
          "a",
          "ESC a", Cmd::Justify, "n"),
    fixed("\x1b!", "ESC !", Cmd::PrintMode, "n"),
    fixed("\x1bG", "ESC G", Cmd::DoubleStrike, "n"),
    fixed("\x1bM", "ESC M", Cmd::Font, "n"),
    fixed("\x1b-", "ESC -", Cmd::Underline, "n"),
    fixed("\x1b"
          "3",
          "ESC 3", Cmd::LineSpacing, "n"),
    fixed("\x1b"
          "2",
          "ESC 2", Cmd::DefaultSpacing),
    fixed("\x1b ", "ESC SP", Cmd::CharSpacing, "n"),
    fixed("\x1b$", "ESC $", Cmd::AbsolutePosition, "--"),
    fixed("\x1b\\", "ESC \\", Cmd::RelativePosition, "--"),
    CommandRow{"\x1b"
               "D",
               "ESC D", Cmd::TabStops, L::NulList},
    fixed("\x1b"
          "E",
          "ESC E", Cmd::Emphasis, "n"),
    fixed("\x1bJ", "ESC J", Cmd::FeedDots, "n"),
    fixed("\x1b"
          "d",
          "ESC d", Cmd::FeedLines, "n"),
    fixed("\x1b"
          "e",
          "ESC e", Cmd::FeedBack, "n"),
    fixed("\x1bR", "ESC R", Cmd::CharacterSet, "n"),
    fixed("\x1bt", "ESC t", Cmd::CodeTable, "n"),
    fixed("\x1bV", "ESC V", Cmd::Rotate, "n"),
    fixed("\x1b{", "ESC {", Cmd::UpsideDown, "n"),
    fixed("\x1bp", "ESC p", Cmd::DrawerKick, "mt-"),
    fixed("\x1bi", "ESC i", Cmd::FullCut),
    fixed("\x1bm", "ESC m", Cmd::PartialCut),
    fixed("\x1b\x0c", "ESC FF", Cmd::PrintPage),
    listed("\x1b<", "ESC <", "return the head home (obsolete)"),
    listed("\x1b=", "ESC =", "select the peripheral device", "-"),
    fixed("\x1bL", "ESC L", Cmd::PageMode),
    fixed("\x1bT", "ESC T", Cmd::PrintDirection, "n"),
    listed("\x1bU", "ESC U", "unidirectional printing", "-"),
    fixed("\x1bW", "ESC W", Cmd::PrintArea, "--------"),
    listed("\x1b"
           "c",
           "ESC c", "paper type (obsolete)", "--", '0', '1'),
    listed("\x1b"
           "c",
           "ESC c", "paper sensors that signal paper end", "--", '3', '3'),
    listed("\x1b"
           "c",
           "ESC c", "paper sensors that stop printing", "--", '4', '4'),
    listed("\x1b"
           "c",
           "ESC c", "enable or disable the panel buttons", "--", '5', '5'),
    listed("\x1b"
           "f",
           "ESC f", "cut sheet wait time (obsolete)", "--"),
    fixed("\x1br", "ESC r", Cmd::PrintColour, "n"),
    listed("\x1bu", "ESC u", "send the peripheral status (obsolete)", "-"),
    listed("\x1bv", "ESC v", "send the paper sensor status (obsolete)"),
    listed("\x1b"
           "B",
           "ESC B", "sound the buzzer (compatible printers)", "--"),
    fixed("\x1b"
          "4",
          "ESC 4", Cmd::ItalicOn),
    // Some compatible printers take ESC 4 n (0, 1, '0', '1'), others ESC 4 alone. n 0 and 1
    // are read as its parameter, being no text and starting no command; '0' and '1' are read
    // as text, as the printers of ESC 4 alone print them.
    fixed("\x1b"
          "4",
          "ESC 4", Cmd::Italic, "n", 0, 1),
    fixed("\x1b"
          "5",
          "ESC 5", Cmd::ItalicOff),
    // The ESC/P forms of condensed and double width that compatible receipt printers take.
    fixed("\x0f", "SI", Cmd::CondensedOn),
    fixed("\x1b\x0f", "ESC SI", Cmd::CondensedOn),
    fixed("\x12", "DC2", Cmd::CondensedOff),
    fixed("\x0e", "SO", Cmd::ExpandedLine),
    fixed("\x1b\x0e", "ESC SO", Cmd::ExpandedLine),
    fixed("\x14", "DC4", Cmd::ExpandedOff),
    fixed("\x1b\x14", "ESC DC4", Cmd::ExpandedOff),
    CommandRow{"\x1bZ",
               "ESC Z",
               Cmd::Symbol2DNow,
               L::Computed,
               "mnt--",
               0x00,
               0xFF,
               {},
               false,
               trailingCount16},
    fixed("\x1dZ", "GS Z", Cmd::Symbol2DType, "n"),
    fixed("\x1d$", "GS $", Cmd::VerticalPosition, "--"),
    fixed("\x1d\\", "GS \\", Cmd::VerticalMove, "--"),
    listed("\x1d:", "GS :", "start or end a macro"),
    listed("\x1d^", "GS ^", "run the macro", "---"),
    listed("\x1d"
           "C",
           "GS C", "counter print mode (obsolete)", "---", '0', '0'),
    listed("\x1d"
           "C",
           "GS C", "counter mode A (obsolete)", "-------", '1', '1'),
    listed("\x1d"
           "C",
           "GS C", "set the counter (obsolete)", "---", '2', '2'),
    listed("\x1d"
           "c",
           "GS c", "print the counter (obsolete)"),
    listed("\x1d"
           "E",
           "GS E", "head control method", "-"),
    listed("\x1dT", "GS T", "to the start of the line", "-"),
    listed("\x1dg", "GS g", "reset the maintenance counter", "----", '0', '0'),
    listed("\x1dg", "GS g", "send the maintenance counter", "----", '2', '2'),
    listed("\x1dj", "GS j", "automatic status back for ink", "-"),
    listed("\x1dz", "GS z", "online recovery wait time", "---", '0', '0'),
    listedComputed("\x1dQ", "GS Q", "variable vertical size bit image (obsolete)", "------",
                   variableImageLength, '0', '0'),
    fixed("\x1bS", "ESC S", Cmd::StandardMode),
    fixed("\x1b%", "ESC %", Cmd::UserCharsOn, "n"),
    fixed("\x1b?", "ESC ?", Cmd::UserCharsDelete, "n"),
    CommandRow{"\x1b&", "ESC &", Cmd::UserCharsDefine, L::UserChars, "---"},
    computed("\x1b*", "ESC *", Cmd::ColumnImage, "m--", columnLength),
    fixed("\x10\x14", "DLE DC4 1", Cmd::DrawerPulse, "-mt", 1, 1),
    listed("\x10\x14", "DLE DC4", "power-off sequence", "---", 2, 2),
    listed("\x10\x14", "DLE DC4", "sound the buzzer", "------", 3, 3),
    listed("\x10\x14", "DLE DC4", "send the status named", "--", 7, 7),
    listed("\x10\x14", "DLE DC4", "clear the buffers", "--------", 8, 8),
    fixed("\x10\x04", "DLE EOT", Cmd::StatusQuery, "n", 1, 4),
    listed("\x10\x04", "DLE EOT", "send the ink or slip status", "--", 7, 8),
    listed("\x10\x05", "DLE ENQ", "real-time request to the printer", "-"),
    fixed("\x0c", "FF", Cmd::FormFeed),
    fixed("\x18", "CAN", Cmd::CancelPage),
    fixed("\x1cp", "FS p", Cmd::NvLogo, "nm"),
    fixed("\x1c!", "FS !", Cmd::Kanji, "n"),
    fixed("\x1c&", "FS &", Cmd::KanjiOn),
    fixed("\x1c.", "FS .", Cmd::KanjiOff),
    fixed("\x1c-", "FS -", Cmd::Kanji, "n"),
    fixed("\x1cS", "FS S", Cmd::Kanji, "--"),
    fixed("\x1c"
          "C",
          "FS C", Cmd::KanjiCode, "n"),
    fixed("\x1cW", "FS W", Cmd::Kanji, "n"),
    fixed("\x1c?", "FS ?", Cmd::UserKanji, "--"),
    computed("\x1c"
             "2",
             "FS 2", Cmd::UserKanji, "--", kanjiCharLength),
    CommandRow{"\x1cq",
               "FS q",
               Cmd::Listed,
               L::NvImages,
               "n",
               0x00,
               0xFF,
               {},
               false,
               nullptr,
               kMaxCommandData,
               "define NV bit images (obsolete)"},
    listedComputed("\x1cg", "FS g", "write NV user memory", "--------", trailingCount16, '1', '1'),
    listed("\x1cg", "FS g", "read NV user memory", "--------", '2', '2'),
    family("\x1c(", "FS ( A", Cmd::Kanji, "A", "Kanji character style"),
    CommandRow{"\x1c(", "FS ( C fn 48", Cmd::CharacterEncoding, L::Counted16, "m", 0x00, 0xFF,
               "C0"},
    family("\x1c(", "FS ( C", Cmd::Kanji, "C", "font priority"),
    family("\x1c(", "FS ( E", Cmd::Listed, "E", "receipt enhancement (top logo, bottom logo)"),
    family("\x1c(", "FS ( L", Cmd::Listed, "L", "label and black mark paper"),
    family("\x1c(", "FS ( e", Cmd::Listed, "e", "extended automatic status back"),
    family("\x1c(", "FS ( f", Cmd::Listed, "f", "MICR reading"),
    family("\x1b(", "ESC ( A", Cmd::Listed, "A", "sound the beeper"),
    family("\x1b(", "ESC ( Y", Cmd::Listed, "Y", "batch print"),
    fixed("\x1dr", "GS r", Cmd::TransmitStatus, "n"),
    fixed("\x1dI", "GS I", Cmd::PrinterInfo, "n"),
    fixed("\x1d"
          "a",
          "GS a", Cmd::AutomaticStatus, "n"),
    fixed("\x1d!", "GS !", Cmd::CharSize, "n"),
    fixed("\x1d"
          "B",
          "GS B", Cmd::Reverse, "n"),
    fixed("\x1dL", "GS L", Cmd::LeftMargin, "--"),
    fixed("\x1dW", "GS W", Cmd::AreaWidth, "--"),
    fixed("\x1d"
          "b",
          "GS b", Cmd::Smoothing, "n"),
    fixed("\x1dV", "GS V", Cmd::Cut, "m", 0, 1),
    fixed("\x1dV", "GS V", Cmd::Cut, "m", 48, 49),
    fixed("\x1dV", "GS V", Cmd::Cut, "mn", 65, 66),
    fixed("\x1dV", "GS V", Cmd::Cut, "mn", 97, 98),
    fixed("\x1dV", "GS V", Cmd::Cut, "mn", 103, 104),
    fixed("\x1dP", "GS P", Cmd::MotionUnits, "--"),
    fixed("\x1dH", "GS H", Cmd::HriPosition, "n"),
    fixed("\x1d"
          "f",
          "GS f", Cmd::HriFont, "n"),
    fixed("\x1dh", "GS h", Cmd::BarcodeHeight, "n"),
    fixed("\x1dw", "GS w", Cmd::BarcodeWidth, "n"),
    CommandRow{"\x1dk", "GS k", Cmd::Barcode, L::UntilNul, "m", 0, 6},
    CommandRow{"\x1dk", "GS k", Cmd::Barcode, L::ByteCount, "m", 65, 79},
    computed("\x1dv0", "GS v 0", Cmd::RasterImage, "m----", rasterLength),
    computed("\x1d*", "GS *", Cmd::DefineDownloaded, "--", downloadedLength),
    fixed("\x1d/", "GS /", Cmd::PrintDownloaded, "m"),
    CommandRow{"\x1d"
               "8",
               "GS 8",
               Cmd::GraphicsLarge,
               L::Computed,
               "-----",
               'L',
               'L',
               {},
               false,
               count32,
               kMaxImageCommand},
    counted("GS ( L fn 112", Cmd::GraphicsStore, "L0p", {}, true, kMaxImageCommand),
    counted("GS ( L fn 113", Cmd::GraphicsStore, "L0q", {}, true, kMaxImageCommand),
    counted("GS ( L fn 50", Cmd::GraphicsPrint, "L02"),
    counted("GS ( L fn 2", Cmd::GraphicsPrint, "L0\x02"),
    counted("GS ( L fn 67", Cmd::NvGraphicsDefine, "L0C", {}, true, kMaxImageCommand),
    counted("GS ( L fn 69", Cmd::NvGraphicsPrint, "L0E", "--nm"),
    counted("GS ( L fn 65", Cmd::NvGraphicsDelete, "L0ACLR"),
    counted("GS ( L fn 66", Cmd::NvGraphicsDelete, "L0B", "--"),
    counted("GS ( L fn 48", Cmd::Graphics, "L00", {}, true),
    counted("GS ( L fn 49", Cmd::Graphics, "L01", {}, true),
    counted("GS ( L fn 51", Cmd::Graphics, "L03", {}, true),
    counted("GS ( L fn 64", Cmd::Graphics, "L0@", {}, true),
    counted("GS ( k fn 65", Cmd::QrModel, "k1A", "nm"),
    counted("GS ( k fn 67", Cmd::QrModuleSize, "k1C", "n"),
    counted("GS ( k fn 69", Cmd::QrErrorCorrection, "k1E", "n"),
    counted("GS ( k fn 80", Cmd::QrStore, "k1P", "m", true),
    counted("GS ( k fn 81", Cmd::QrPrint, "k1Q", "m"),
    counted("GS ( k PDF417 fn 65", Cmd::Pdf417Columns, "k0A", "n"),
    counted("GS ( k PDF417 fn 66", Cmd::Pdf417Rows, "k0B", "n"),
    counted("GS ( k PDF417 fn 67", Cmd::Pdf417ModuleWidth, "k0C", "n"),
    counted("GS ( k PDF417 fn 68", Cmd::Pdf417RowHeight, "k0D", "n"),
    counted("GS ( k PDF417 fn 69", Cmd::Pdf417ErrorLevel, "k0E", "mn"),
    counted("GS ( k PDF417 fn 70", Cmd::Pdf417Options, "k0F", "n"),
    counted("GS ( k PDF417 fn 80", Cmd::Pdf417Store, "k0P", "m", true),
    counted("GS ( k PDF417 fn 81", Cmd::Pdf417Print, "k0Q", "m"),
    counted("GS ( k Data Matrix fn 65", Cmd::DataMatrixType, "k6A", "m--"),
    counted("GS ( k Data Matrix fn 67", Cmd::DataMatrixModule, "k6C", "n"),
    counted("GS ( k Data Matrix fn 80", Cmd::DataMatrixStore, "k6P", "m", true),
    counted("GS ( k Data Matrix fn 81", Cmd::DataMatrixPrint, "k6Q", "m"),
    counted("GS ( k PDF417 fn 82", Cmd::Symbol2D, "k0R", {}, true),
    counted("GS ( k QR fn 82", Cmd::Symbol2D, "k1R", {}, true),
    counted("GS ( k MaxiCode", Cmd::Symbol2D, "k2", {}, true),
    counted("GS ( k GS1 DataBar", Cmd::Symbol2D, "k3", {}, true),
    counted("GS ( k composite", Cmd::Symbol2D, "k4", {}, true),
    counted("GS ( k Aztec", Cmd::Symbol2D, "k5", {}, true),
    counted("GS ( k Data Matrix fn 82", Cmd::Symbol2D, "k6R", {}, true),
    // Last: the functions of each family the rows above do not name.
    family("\x1d(", "GS ( L", Cmd::Graphics, "L"),
    family("\x1d(", "GS ( k", Cmd::Symbol2D, "k"),
    family("\x1d(", "GS ( A", Cmd::Listed, "A", "test print"),
    family("\x1d(", "GS ( C", Cmd::Listed, "C", "edit NV user memory"),
    family("\x1d(", "GS ( D", Cmd::Listed, "D", "enable or disable real-time commands"),
    family("\x1d(", "GS ( E", Cmd::Listed, "E", "user setup"),
    family("\x1d(", "GS ( F", Cmd::Listed, "F", "adjust the cut and print positions"),
    family("\x1d(", "GS ( G", Cmd::Listed, "G", "slip and validation paper"),
    family("\x1d(", "GS ( H", Cmd::Listed, "H", "request a response or status"),
    family("\x1d(", "GS ( K", Cmd::Listed, "K", "print control (density, speed)"),
    family("\x1d(", "GS ( M", Cmd::Listed, "M", "customise settings"),
    family("\x1d(", "GS ( N", Cmd::Listed, "N", "character effects (colour, shadow)"),
    family("\x1d(", "GS ( P", Cmd::Listed, "P", "page mode control"),
    family("\x1d(", "GS ( Q", Cmd::Listed, "Q", "draw lines and boxes"),
    family("\x1d(", "GS ( z", Cmd::Listed, "z", "check paper reading"),
};

} // namespace

std::span<const CommandRow> commandTable() {
    return kCommands;
}

} // namespace vq371::emu
