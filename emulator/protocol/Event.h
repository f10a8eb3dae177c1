// What the parser reports: one structured event per command or text run, to any number of outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vq371::emu {

enum class Cmd : std::uint8_t {
    Text,              // a run of printable code page 1252 characters
    CarriageReturn,    // CR
    LineFeed,          // LF
    Initialize,        // ESC @
    Justify,           // ESC a n
    PrintMode,         // ESC ! n
    DoubleStrike,      // ESC G n
    Font,              // ESC M n
    Underline,         // ESC - n
    LineSpacing,       // ESC 3 n
    FullCut,           // ESC i
    PartialCut,        // ESC m
    PrintPage,         // ESC FF
    StandardMode,      // ESC S
    PageMode,          // ESC L
    PrintDirection,    // ESC T n
    PrintArea,         // ESC W xL xH yL yH dxL dxH dyL dyH
    VerticalPosition,  // GS $ nL nH
    VerticalMove,      // GS \ nL nH
    FormFeed,          // FF
    CancelPage,        // CAN
    DrawerPulse,       // DLE DC4 1 m t
    StatusQuery,       // DLE EOT n
    TransmitStatus,    // GS r n
    PrinterInfo,       // GS I n
    AutomaticStatus,   // GS a n
    NvLogo,            // FS p n m
    BarcodeHeight,     // GS h n
    BarcodeWidth,      // GS w n
    Barcode,           // GS k m d1...dk NUL (m 0-6) or GS k m n d1...dn (m 65-73)
    QrModel,           // GS ( k pL pH 49 65 n1 n2
    QrModuleSize,      // GS ( k pL pH 49 67 n
    QrErrorCorrection, // GS ( k pL pH 49 69 n
    QrStore,           // GS ( k pL pH 49 80 m d1...dk
    QrPrint,           // GS ( k pL pH 49 81 m
    Tab,               // HT
    CharSpacing,       // ESC SP n
    AbsolutePosition,  // ESC $ nL nH
    RelativePosition,  // ESC \ nL nH
    DefaultSpacing,    // ESC 2
    TabStops,          // ESC D n1...nk NUL
    Emphasis,          // ESC E n
    FeedDots,          // ESC J n
    FeedLines,         // ESC d n
    FeedBack,          // ESC e n
    CharacterSet,      // ESC R n
    CodeTable,         // ESC t n
    Rotate,            // ESC V n
    UpsideDown,        // ESC { n
    DrawerKick,        // ESC p m t1 t2
    CharSize,          // GS ! n
    Reverse,           // GS B n
    LeftMargin,        // GS L nL nH
    AreaWidth,         // GS W nL nH
    Smoothing,         // GS b n
    Cut,               // GS V m, GS V m n
    MotionUnits,       // GS P x y
    Kanji,             // FS ! n, FS - n, FS S n1 n2, FS W n, FS ( A: parsed, not drawn
    KanjiOn,           // FS &: two-byte characters in the Kanji code system
    KanjiOff,          // FS .
    KanjiCode,         // FS C n: the Kanji code system (0 JIS, 1 Shift-JIS, 2 Shift-JIS-2004)
    CharacterEncoding, // FS ( C fn 48 m: one-byte code tables (m 1) or UTF-8 (m 2)
    ItalicOn,          // ESC 4 (compatible printers)
    ItalicOff,         // ESC 5 (compatible printers)
    Italic,            // ESC 4 n (compatible printers): italic off (n 0) or on (n 1)
    PrintColour,       // ESC r n: black (0) or red (1)
    CondensedOn,       // SI, ESC SI (compatible printers): the smaller font until DC2
    CondensedOff,      // DC2
    ExpandedLine,      // SO, ESC SO (compatible printers): double width to the line's end
    ExpandedOff,       // DC4, ESC DC4
    UserCharsOn,       // ESC % n: the user-defined characters print (LSB of n 1) or not
    UserCharsDefine,   // ESC & y c1 c2 [x d1...d(y*x)]...: characters c1 to c2 of the font
    UserCharsDelete,   // ESC ? n: the user-defined character n of the font
    UserKanji,         // FS 2 c1 c2 d1...d72, FS ? c1 c2: user-defined Kanji, parsed, not drawn
    RasterImage,       // GS v 0 m xL xH yL yH d1...dk
    ColumnImage,       // ESC * m nL nH d1...dk
    DefineDownloaded,  // GS * x y d1...dk
    PrintDownloaded,   // GS / m
    GraphicsStore,     // GS ( L fn 112: a bx by c xL xH yL yH d1...dk
    GraphicsPrint,     // GS ( L fn 50 (or 2)
    NvGraphicsDefine,  // GS ( L fn 67: a kc1 kc2 b xL xH yL yH, then b times c d1...dk
    NvGraphicsPrint,   // GS ( L fn 69 kc1 kc2 x y
    NvGraphicsDelete,  // GS ( L fn 65 "CLR" (n 0: all) or fn 66 kc1 kc2
    Graphics,          // any other GS ( L function: the data is the body after m fn
    GraphicsLarge,     // GS 8 L p1 p2 p3 p4: the data is the body from m on
    HriPosition,       // GS H n
    HriFont,           // GS f n
    Pdf417Columns,     // GS ( k cn 48 fn 65 n
    Pdf417Rows,        // fn 66 n
    Pdf417ModuleWidth, // fn 67 n
    Pdf417RowHeight,   // fn 68 n
    Pdf417ErrorLevel,  // fn 69 m n
    Pdf417Options,     // fn 70 n
    Pdf417Store,       // fn 80 m d1...dk
    Pdf417Print,       // fn 81 m
    DataMatrixType,    // GS ( k cn 54 fn 65 m d1 d2
    DataMatrixModule,  // fn 67 n
    DataMatrixStore,   // fn 80 m d1...dk
    DataMatrixPrint,   // fn 81 m
    Symbol2D,          // any other GS ( k: taken whole, not drawn
    Symbol2DType,      // GS Z n (compatible printers): the symbol ESC Z draws
    Symbol2DNow,       // ESC Z m n k dL dH d1...dk (compatible printers): draw it at once
    Listed,            // a command of the set that changes nothing drawn here: named, not drawn
    Unknown,           // bytes that start no command of the set
};

struct Event {
    Cmd cmd = Cmd::Unknown;
    std::size_t offset = 0; // of the first byte, counted from the start of the port's stream
    std::size_t length = 0; // bytes the command or run took
    // Parameters in the manual's letters: n (ESC a n, GS h n, DLE EOT n, FS p n m, the model of
    // fn 65, the size of fn 67, the level of fn 69), m (GS k m, FS p n m, DLE DC4 pin, fn 80/81),
    // t (DLE DC4 pulse time).
    std::uint8_t n = 0;
    std::uint8_t m = 0;
    std::uint8_t t = 0;
    // GS ( x: the function byte its row names (fn 112 is 'p'), after x and m or cn; 0 elsewhere.
    std::uint8_t fn = 0;
    // Text, barcode data, QR data, or the unknown bytes. Valid only during onEvent.
    std::string_view data;
    // The data's length as the command declared it: more than data.size() when the parser
    // skipped what passed its cap.
    std::size_t declared = 0;
    std::string_view name;   // the command's mnemonic from the command table, "ESC a"
    std::string_view params; // its parameter bytes, as the table counts them
    std::string_view what;   // Listed: what the command does on the printers that have it
    bool incomplete = false; // Unknown: the job ended inside the sequence
    // DLE EOT, GS r, GS I, GS a: the bytes the printer sent back, empty when it did not answer.
    std::string_view reply;
};

// One-byte parameters that the manual allows as a number or as its digit character: 0-9 or
// '0'-'9' give 0-9, anything else -1.
inline int digit(std::uint8_t v) {
    if (v <= 9)
        return v;
    if (v >= '0' && v <= '9')
        return v - '0';
    return -1;
}

// Something about a job the transcript's lines do not tell (a page limit, a warning), at the
// offset of its command, counted from the job's first byte.
struct Note {
    std::size_t offset = 0;
    std::string text;
};

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void onEvent(const Event& event) = 0;
};

} // namespace vq371::emu
