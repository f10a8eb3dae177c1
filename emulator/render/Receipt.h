// The print engine: turns parsed commands into paper, one image per cut or per job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emulator/protocol/Event.h"
#include "emulator/protocol/Style.h"
#include "emulator/render/Barcodes.h"
#include "emulator/render/Glyphs.h"
#include "emulator/render/Image.h"
#include "emulator/render/Layout.h"
#include "emulator/render/RasterImages.h"
#include "emulator/render/Symbols.h"

namespace vq371::emu {

// Printable widths at 203 dpi: 72 mm of 80 mm paper, 48 mm of 58 mm paper.
inline constexpr int kPaper80Dots = 576;
inline constexpr int kPaper58Dots = 384;

// What one job may hold in memory, whatever it sends. A page that would grow past 3 m of paper
// (or its bytes past those of 3 m of 80 mm paper, when a symbol widened it) is closed as a page
// of its own; a symbol wider than kMaxSymbolDots (or whose size alone passes a page's) is not
// drawn; once a job's pages pass kMaxJobPageBytes the later ones are counted, not kept.
inline constexpr int kPageLimitRows = 23976; // 3 m at 203 dpi
inline constexpr std::size_t kMaxPageBytes = std::size_t{kPaper80Dots} * kPageLimitRows;
inline constexpr std::size_t kMaxJobPageBytes = 48u << 20;
inline constexpr int kMaxSymbolDots = 4096;

struct RenderSettings {
    int paperDots = kPaper80Dots;
    std::map<std::uint8_t, Image> logos; // stored logos by FS p number
    // The memory bounds above; smaller ones let the fuzz target reach them in short inputs.
    int pageLimitRows = kPageLimitRows;
    std::size_t maxJobPageBytes = kMaxJobPageBytes;
    std::size_t maxPageBytes() const {
        return std::size_t{kPaper80Dots} * static_cast<std::size_t>(pageLimitRows);
    }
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
};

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
        CodeTable table;
        int advance; // dots the character (or blank) takes in the line
        bool glyph;  // false: blank space left by HT or a position command
        std::size_t offset;
    };

    void reset();
    void place(std::uint8_t byte, std::size_t offset);
    bool moveTo(int position);
    void tab();
    int areaLeft() const;
    int areaWidth() const;
    void printLine();
    void flushLine();
    void feed(int rows);
    // Makes room for rows more rows (of a block this wide) on the page, closing it first when
    // they would pass the page limit; false when the rows alone pass it.
    bool roomFor(int rows, int width);
    // Checks a symbol's size before anything is drawn or allocated; notes one that is refused.
    bool fitsOnPage(int width, int height, const char* what, std::size_t offset);
    bool drawing() const { return page_.width > 0; }
    void finishPage(Cut kind);
    bool keeping() const { return keptBytes_ < settings_.maxJobPageBytes; }
    // Adds a block of the given size below the paper, placed by the alignment; returns its
    // left edge. A block wider than the paper starts at its left edge and runs past the other.
    int block(int width, int height, const char* what, std::size_t offset);
    void barcode(const Event& event);
    void qrCode(std::size_t offset);
    void logo(const Event& event);
    // Draws a finished picture (a symbol, an image) on lines of its own.
    void picture(const Image& image, const char* what, std::size_t offset);
    void bitImage(const BitImage& header, std::string_view data, const Event& event);
    void graphics(const Event& event, std::string_view body);
    void pdf417(std::size_t offset);
    void defineNvGraphics(const Event& event);
    void printNvGraphics(const Event& event);
    void dataMatrix(std::size_t offset);
    void cut(Cut kind);
    void cutCommand(const Event& event);
    void note(std::size_t offset, std::string text);
    // The layout listener's reports (ReceiptLayout.cpp): the line about to be printed at top,
    // and the symbol or image of the block placed last, if one was placed after blocksBefore.
    std::size_t pageNumber() const { return job_.pages.size() + dropped_; }
    void reportLine(int top, int rows, int tallest) const;
    void reportSymbol(std::size_t blocksBefore, std::string_view symbology, std::string_view data,
                      int moduleDots, std::string_view hri, std::size_t offset) const;
    void reportImage(std::size_t blocksBefore, std::string_view command, std::size_t offset) const;

    const Glyphs& glyphs_;
    RenderSettings settings_;
    Style style_;
    int justify_ = 0; // 0 left, 1 centre, 2 right
    int lineSpacing_ = 0;
    int barHeight_ = 0;
    int barWidth_ = 0;
    int qrModule_ = 0;
    QrLevel qrLevel_ = QrLevel::L;
    std::string qrData_;
    CodeTable table_ = CodeTable::Wpc1252;
    BarcodeStyle barcodeStyle_;
    Pdf417Options pdf417_;
    int pdf417Ratio_ = 0; // error correction as n x 10 % of the data codewords; 0: a level
    std::string pdf417Data_;
    DataMatrixOptions dataMatrix_;
    std::string dataMatrixData_;
    Image graphics_; // GS ( L fn 112: printed by fn 50
    int leftMargin_ = 0;
    int areaWidth_ = 0;
    std::vector<int> tabStops_; // in characters
    int columnImageRows_ = 0;   // the height of a column image just printed
    BitImage downloadedHeader_; // GS *: printed by GS /
    std::string downloadedData_;
    std::vector<Placed> line_;
    int lineWidth_ = 0;
    std::size_t lastEnd_ = 0;   // offset after the last command
    std::size_t offset_ = 0;    // of the command being drawn
    std::size_t keptBytes_ = 0; // of the job's pages kept so far
    std::size_t dropped_ = 0;   // pages of the job printed but not kept
    Image page_;
    std::vector<Placement> placements_; // on page_
    RenderedJob job_;
    LayoutListener* layout_ = nullptr;
    std::size_t blocks_ = 0; // placed since the receipt was made
};

} // namespace vq371::emu
