// The print engine: turns parsed commands into paper, one image per cut or per job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "emulator/protocol/Event.h"
#include "emulator/protocol/Style.h"
#include "emulator/render/Barcodes.h"
#include "emulator/render/Glyphs.h"
#include "emulator/render/Image.h"
#include "emulator/render/Layout.h"
#include "emulator/render/NvGraphics.h"
#include "emulator/render/RasterImages.h"
#include "emulator/render/Symbols.h"
#include "emulator/render/UserGlyphs.h"

namespace vq371::emu {

// Printable widths at 203 dpi: 72 mm of 80 mm paper, 48 mm of 58 mm paper.
inline constexpr int kPaper80Dots = 576;
inline constexpr int kPaper58Dots = 384;

// What one job may hold in memory, whatever it sends. A page that would grow past 3 m of paper
// is closed as a page of its own; a symbol wider than kMaxSymbolDots (or whose size alone passes
// a page's) is not drawn; once a job's pages pass kMaxJobPageBytes the later ones are counted,
// not kept. Page mode's page reaches kPageAreaRows down at most.
inline constexpr int kPageLimitRows = 23976; // 3 m at 203 dpi
inline constexpr std::size_t kMaxPageBytes = std::size_t{kPaper80Dots} * kPageLimitRows;
inline constexpr std::size_t kMaxJobPageBytes = 48u << 20;
inline constexpr int kMaxSymbolDots = 4096;
inline constexpr int kPageAreaRows = 2400;

struct RenderSettings {
    int paperDots = kPaper80Dots;
    CodeTable codeTable = CodeTable::Wpc1252; // the table at power-on and after ESC @
    Encoding kanji = Encoding::Jis;           // what Kanji mode prints (see kanjiSettingByName)
    std::map<std::uint8_t, Image> logos;      // stored logos by FS p number
    // The memory bounds above; smaller ones let the fuzz target reach them in short inputs.
    int pageLimitRows = kPageLimitRows;
    std::size_t maxJobPageBytes = kMaxJobPageBytes;
    std::size_t maxPageBytes() const {
        return std::size_t{kPaper80Dots} * static_cast<std::size_t>(pageLimitRows);
    }
    // The printer's NV graphics memory: the receipts made from one printer's settings (its
    // ports) share it; other settings, another printer, start with one of their own.
    std::shared_ptr<NvGraphicsStore> nvGraphics = std::make_shared<NvGraphicsStore>();
};

// Where a barcode, QR code or logo landed on its page, in dots.
struct Placement {
    std::string what; // "EAN-13", "CODE128", "QR code", "logo", ...
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Page {
    Image image;
    Cut cut = Cut::None; // how the page was cut off; None when the job ended first
    std::vector<Placement> placements;
};

struct RenderedJob {
    std::vector<Page> pages;
    std::vector<Note> notes;
};

// Told about the paper as it comes out; called on the thread that feeds the renderer.
class PaperObserver {
public:
    virtual ~PaperObserver() = default;
    // The page in progress after a read that changed it (it may be empty after a cut).
    virtual void paperFed(const Image& pageInProgress) = 0;
    // A page cut off, or left by the end of a job.
    virtual void pageFinished(const Page& page) = 0;
    virtual void drawerPulsed(int pin, int milliseconds) = 0;
    // After the job's last page: nothing is in progress any more.
    virtual void jobEnded() {}
};

// The printer, by concern: each command goes to one room (text, symbols, images, paper, page
// mode), and the rooms share the paper. In page mode what would go onto the paper is laid on a
// page of its own first, which goes onto the paper whole.
class Receipt : public EventSink {
public:
    // glyphs must outlive the receipt.
    Receipt(const Glyphs& glyphs, RenderSettings settings);

    void onEvent(const Event& event) override;
    // The job's pages and notes so far; the paper since the last cut becomes a page of its
    // own. Text that no line feed has printed stays in the line buffer, as in the printer.
    RenderedJob endJob();

    const Image& pageInProgress() const { return page_; }
    // Pages cut off since the job began.
    const std::vector<Page>& pagesCut() const { return job_.pages; }
    // Told where each text run, symbol and image lands; it must outlive the receipt.
    void setLayoutListener(LayoutListener* listener) { layout_ = listener; }

private:
    struct Placed {
        std::uint8_t byte;
        Style style;
        int advance; // dots the character (or blank) takes in the line
        bool glyph;  // false: blank space left by HT or a position command, or a band
        std::size_t offset;
        int band = -1;     // an ESC * band printed in the line: its index in bands_
        char32_t unit = 0; // a character of a multi-byte encoding; 0: byte is in style.table
    };
    // What the text commands leave set until ESC @.
    struct TextSettings {
        Style style;          // with the code table in force
        int justify = 0;      // 0 left, 1 centre, 2 right
        int lineSpacing = 30; // 1/6 inch at the printer's 180 dpi motion unit
        int leftMargin = 0;
        int areaWidth = 0;         // the paper's width when reset
        std::vector<int> tabStops; // in characters
    };
    // What the symbol commands leave set until ESC @: sizes and the stored symbol data.
    struct SymbolSettings {
        int barHeight = 162;
        int barWidth = 3;
        BarcodeStyle barcodeStyle;
        int qrModule = 3;
        QrLevel qrLevel = QrLevel::L;
        std::string qrData;
        int symbolType = -1; // GS Z n: what ESC Z draws, 2 a QR code; none before GS Z
        Pdf417Options pdf417;
        int pdf417Ratio = 0; // error correction as n x 10 % of the data codewords; 0: a level
        std::string pdf417Data;
        DataMatrixOptions dataMatrix;
        std::string dataMatrixData;
    };
    // Images defined now and printed later; ESC @ keeps them.
    struct StoredImages {
        Image graphics;            // GS ( L fn 112: printed by fn 50
        BitImage downloadedHeader; // GS *: printed by GS /
        std::string downloadedData;
    };

    // Page mode's page: the area ESC W sets on it, in dots; the direction ESC T sets, as the
    // number of quarter turns counterclockwise that take a line as written onto the page
    // (0 left to right, 1 bottom to top, 2 right to left, 3 top to bottom); where the next line
    // starts, from the area's start in that direction; what was laid on it, and the reports
    // held for the layout listener until it is printed.
    struct PageArea {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct HeldReport {
        enum class Kind : std::uint8_t { Text, Symbol, Image } kind;
        std::string bytes, symbology, hri; // what the report's views name
        LaidText text;
        LaidSymbol symbol;
        LaidImage image;
        std::string characters; // a text run's, as UTF-8
    };
    struct PageMode {
        bool on = false;
        PageArea area;
        int direction = 0;
        int y = 0;
        Image canvas;   // the paper's width, down to the lowest area set
        int lowest = 0; // the foot of the lowest area laid in
        bool laid = false;
        std::vector<Placement> placements; // on canvas
        std::vector<HeldReport> held;
    };

    void reset();

    // Text: the line buffer, printed on LF (ReceiptText.cpp).
    void textCommand(const Event& event);
    void place(std::uint8_t byte, std::size_t offset, char32_t unit = 0);
    // Text in a multi-byte encoding: decoded into characters, a character cut off by the end
    // of a text run kept for the next one.
    void multiByteText(const Event& event);
    // A character cut off by a command, or by the end of the job, is malformed.
    void endMultiByteText();
    const Cell& cellOf(const Placed& placed) const;
    // Notes, once a job each, a character no font has.
    void noteMissing(char32_t unit, std::size_t offset);
    // Notes the first kMaxMalformedNotes malformed sequences of a job, and counts the rest.
    void noteMalformed(std::size_t offset, const std::string& text);
    // ESC &, ESC ?: the user-defined characters of the font in force.
    void userCharacters(const Event& event);
    static constexpr std::size_t kMaxMalformedNotes = 16;
    bool moveTo(int position);
    void tab();
    int areaLeft() const;
    int areaWidth() const;
    // Prints the line and feeds the paper from its top: rows, or the line's height if more.
    void printLine(int rows);
    void flushLine();
    void drawLine(Image& line, int base, int tallest);
    int tallestInLine() const;
    // Places an ESC * band in the line, cut at the area's edge.
    void band(const Image& image, std::size_t offset);

    // Symbols: barcodes and the 2D codes (ReceiptSymbols.cpp).
    void symbolCommand(const Event& event);
    void stackedSymbolSetting(const Event& event);
    void barcode(const Event& event);
    void qrCode(std::string_view data, QrLevel level, int module, std::size_t offset);
    void symbolNow(const Event& e);
    void pdf417(std::size_t offset);
    void dataMatrix(std::size_t offset);

    // Images: logos, bit images, graphics and the NV graphics (ReceiptImages.cpp).
    void imageCommand(const Event& event);
    void logo(const Event& event);
    void bitImage(const BitImage& header, std::string_view data, const Event& event);
    void graphics(const Event& event, std::uint8_t fn, std::string_view rest);
    void defineNvGraphics(const Event& event);
    void printNvGraphics(const Event& event);

    // Paper: feeding, cutting and pages (Receipt.cpp).
    void paperCommand(const Event& event);
    void feed(int rows);
    // Paper fed in standard mode, the position moved down in page mode.
    void advance(int rows);
    // Makes room for rows more rows on the page, closing it first when they would pass the page
    // limit; false when the rows alone pass it.
    bool roomFor(int rows);
    // Checks a symbol's size before anything is drawn or allocated; notes one that is refused.
    bool fitsOnPage(int width, int height, const char* what, std::size_t offset);
    // A symbol wider than the printing area is not printed, as the printers do; it is noted,
    // with the feed of its height that a bar code leaves.
    bool fitsPrintingArea(int width, const char* what, std::size_t offset, bool feeds = false);
    bool drawing() const { return page_.width > 0; }
    void finishPage(Cut kind);
    // A fresh page in progress; it keeps the buffer of the page before, which left with a
    // copy of its own size.
    void newPage(int width);
    bool keeping() const { return keptBytes_ < settings_.maxJobPageBytes; }
    // Adds a block of the given size below the paper, placed by the alignment; returns its
    // left edge.
    int block(int width, int height, const char* what);
    // Draws a finished picture (a symbol, an image) on lines of its own.
    void picture(const Image& image, const char* what, std::size_t offset);
    void cut(Cut kind);
    void note(std::size_t offset, std::string text);
    // The layout listener's reports (ReceiptLayout.cpp): the line just printed at top, and the
    // symbol or image of the block placed last, if one was placed after blocksBefore.
    std::size_t pageNumber() const { return job_.pages.size() + dropped_; }
    // Places the line's bands too, as blocks.
    void reportLine(int top, int rows, int tallest);
    void reportSymbol(std::size_t blocksBefore, std::string_view symbology, std::string_view data,
                      int moduleDots, std::string_view hri, std::size_t offset);
    void reportImage(std::size_t blocksBefore, std::string_view command, std::size_t offset);
    const Placement& lastPlacement() const {
        return pageMode_.on ? pageMode_.placements.back() : placements_.back();
    }
    // To the layout listener; held until the page is printed in page mode.
    void tellText(const LaidText& run);
    void tellSymbol(const LaidSymbol& symbol);
    void tellImage(const LaidImage& image);

    // Page mode (ReceiptPage.cpp).
    void pageCommand(const Event& event);
    void pageArea(const Event& event);
    int pageWidth() const;  // along a line, in the direction in force
    int pageHeight() const; // across lines
    // A rectangle of the area, as lines run in it, on the canvas.
    Box onCanvas(int x, int y, int width, int height) const;
    // Lays a picture drawn as lines run on the canvas at (x, y) of the area, cut at the area's
    // edges; returns where it landed on the canvas, of no size when outside.
    Box layOnPage(const Image& image, int x, int y);
    void pageLine(int rows, int tallest);
    void pagePicture(const Image& image, const char* what, std::size_t offset);
    // The line so far is laid where it stands; what follows continues at its end.
    void holdLine();
    void printPage(const char* why);
    void leavePageMode();

    const Glyphs& glyphs_;
    RenderSettings settings_;
    TextSettings text_;
    SymbolSettings symbols_;
    StoredImages images_;
    std::string partial_;             // the start of a multi-byte character, at most 3 bytes
    std::size_t partialAt_ = 0;       // its offset
    std::set<char32_t> missingNoted_; // characters without a glyph noted in this job
    std::size_t malformed_ = 0;       // malformed sequences in this job
    bool redNoted_ = false;           // red was asked for in this job and noted
    UserGlyphs userGlyphs_;           // ESC &: until ESC ? or ESC @
    bool kanjiCodeNoted_ = false;     // an FS C this printer does not obey, noted in this job
    std::vector<Placed> line_;
    std::vector<Image> bands_; // of line_
    int lineWidth_ = 0;
    Image lineImage_;           // a line drawn apart (upside down), kept for the next one
    std::size_t lastEnd_ = 0;   // offset after the last command
    std::size_t offset_ = 0;    // of the command being drawn
    std::size_t keptBytes_ = 0; // of the job's pages kept so far
    std::size_t dropped_ = 0;   // pages of the job printed but not kept
    Image page_;
    std::vector<Placement> placements_; // on page_
    RenderedJob job_;
    LayoutListener* layout_ = nullptr;
    std::size_t blocks_ = 0; // placed since the receipt was made
    PageMode pageMode_;
};

} // namespace vq371::emu
