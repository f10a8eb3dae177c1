// Printing: each command goes to its room (text, symbols, images, paper, page mode); this file
// routes them and keeps the paper, which grows downwards page by page.
#include "emulator/render/Receipt.h"

#include <malloc.h>

#include <algorithm>
#include <utility>

namespace vq371::emu {

namespace {

constexpr int kCutMarkRows = 4;
// A page's buffer grows by at least this many rows (or doubles), never a line at a time: the
// first chunk holds a receipt of about 25 cm.
constexpr int kPageGrowthRows = 2048;

// Pages of a megabyte or more come and go with every job. glibc gives blocks that large back
// to the system when they are freed (mapped apart, or trimmed off the heap's top), and each
// 4 KB of them costs a page fault when the next job touches it again: that was most of the
// time a receipt took. So the process keeps up to kKeptFreeBytes of freed memory in its heap
// for the next job, once, before the first receipt.
constexpr int kHeapBlockBytes = 32 << 20; // the largest block malloc will serve from the heap
constexpr int kKeptFreeBytes = 64 << 20;

void keepFreedPagesInTheHeap() {
    static const bool kept = [] {
        return mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes) == 1 &&
               mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes) == 1;
    }();
    (void)kept;
}

// HT stops every eight characters, as after power-on.
std::vector<int> defaultTabStops() {
    std::vector<int> stops;
    for (int column = 8; column < 256; column += 8)
        stops.push_back(column);
    return stops;
}

} // namespace

Receipt::Receipt(const Glyphs& glyphs, RenderSettings settings)
    : glyphs_(glyphs), settings_(std::move(settings)) {
    keepFreedPagesInTheHeap();
    newPage(settings_.paperDots);
    reset();
}

// ESC @: the settings of text and symbols as at power-on; stored images stay.
void Receipt::reset() {
    text_ = TextSettings{};
    text_.style = Style::poweredOn(settings_.codeTable, settings_.kanji);
    text_.areaWidth = settings_.paperDots;
    text_.tabStops = defaultTabStops();
    symbols_ = SymbolSettings{};
    userGlyphs_.clear();
    line_.clear();
    bands_.clear();
    lineWidth_ = 0;
    pageMode_ = PageMode{};
    pageMode_.area = {0, 0, settings_.paperDots, std::min(kPageAreaRows, settings_.pageLimitRows)};
}

void Receipt::onEvent(const Event& e) {
    offset_ = e.offset;
    lastEnd_ = e.offset + e.length;
    if (!partial_.empty() && e.cmd != Cmd::Text)
        endMultiByteText(); // in the style it came in
    applyStyle(text_.style, e);
    switch (e.cmd) {
    case Cmd::Text:
    case Cmd::LineFeed:
    case Cmd::CarriageReturn:
    case Cmd::Justify:
    case Cmd::LineSpacing:
    case Cmd::DefaultSpacing:
    case Cmd::Tab:
    case Cmd::TabStops:
    case Cmd::AbsolutePosition:
    case Cmd::RelativePosition:
    case Cmd::LeftMargin:
    case Cmd::AreaWidth:
    case Cmd::CodeTable:
    case Cmd::PrintColour:
    case Cmd::UserCharsDefine:
    case Cmd::UserCharsDelete:
    case Cmd::KanjiCode:
        return textCommand(e);
    case Cmd::BarcodeHeight:
    case Cmd::BarcodeWidth:
    case Cmd::HriPosition:
    case Cmd::HriFont:
    case Cmd::Barcode:
    case Cmd::QrModuleSize:
    case Cmd::QrErrorCorrection:
    case Cmd::QrStore:
    case Cmd::Symbol2DType:
    case Cmd::Symbol2DNow:
    case Cmd::QrPrint:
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
        return symbolCommand(e);
    case Cmd::NvLogo:
    case Cmd::RasterImage:
    case Cmd::ColumnImage:
    case Cmd::DefineDownloaded:
    case Cmd::PrintDownloaded:
    case Cmd::GraphicsStore:
    case Cmd::GraphicsPrint:
    case Cmd::GraphicsLarge:
    case Cmd::NvGraphicsDefine:
    case Cmd::NvGraphicsPrint:
    case Cmd::NvGraphicsDelete:
        return imageCommand(e);
    case Cmd::FullCut:
    case Cmd::PartialCut:
    case Cmd::Cut:
    case Cmd::FeedLines:
    case Cmd::FeedDots:
    case Cmd::FeedBack:
        return paperCommand(e);
    case Cmd::PageMode:
    case Cmd::PrintDirection:
    case Cmd::PrintArea:
    case Cmd::VerticalPosition:
    case Cmd::VerticalMove:
    case Cmd::FormFeed:
    case Cmd::PrintPage:
    case Cmd::CancelPage:
    case Cmd::StandardMode:
        return pageCommand(e);
    case Cmd::Initialize:
        // The page in page mode is dropped with the rest.
        return reset();
    // Nothing to draw: the character style, taken above; what leaves no trace on paper (status
    // queries, the drawer, settings of no effect on the drawing); what is parsed and not drawn.
    case Cmd::PrintMode:
    case Cmd::DoubleStrike:
    case Cmd::Font:
    case Cmd::Underline:
    case Cmd::Emphasis:
    case Cmd::CharSpacing:
    case Cmd::Rotate:
    case Cmd::UpsideDown:
    case Cmd::CharSize:
    case Cmd::Reverse:
    case Cmd::CharacterSet:
    case Cmd::Smoothing:
    case Cmd::MotionUnits:
    case Cmd::DrawerPulse:
    case Cmd::DrawerKick:
    case Cmd::StatusQuery:
    case Cmd::TransmitStatus:
    case Cmd::PrinterInfo:
    case Cmd::AutomaticStatus:
    case Cmd::QrModel:
    case Cmd::Kanji:
    case Cmd::KanjiOn:
    case Cmd::KanjiOff:
    case Cmd::CharacterEncoding:
    case Cmd::ItalicOn:
    case Cmd::ItalicOff:
    case Cmd::Italic:
    case Cmd::CondensedOn:
    case Cmd::CondensedOff:
    case Cmd::ExpandedLine:
    case Cmd::ExpandedOff:
    case Cmd::UserCharsOn:
    case Cmd::UserKanji:
    case Cmd::Graphics:
    case Cmd::Symbol2D:
    case Cmd::Listed:
    case Cmd::Unknown:
        return;
    }
}

void Receipt::paperCommand(const Event& e) {
    // The feeds print the line and feed from its top, as LF does.
    if (e.cmd == Cmd::FeedLines)
        return printLine(e.n * text_.lineSpacing);
    if (e.cmd == Cmd::FeedDots)
        return printLine(e.n);
    flushLine();
    if (pageMode_.on && e.cmd != Cmd::FeedBack)
        return note(e.offset, "warning: " + std::string(e.name) +
                                  " in page mode is ignored: the page is printed by FF or ESC FF");
    switch (e.cmd) {
    case Cmd::FullCut:
        return cut(Cut::Full);
    case Cmd::PartialCut:
        return cut(Cut::Partial);
    case Cmd::Cut: {
        // GS V: m 0/48/65/97/103 full, the next of each partial; 65 and up feed n dots first.
        if (e.m >= 65)
            feed(static_cast<std::uint8_t>(e.params.size() > 1 ? e.params[1] : 0));
        const bool partial = e.m == 1 || e.m == 49 || e.m == 66 || e.m == 98 || e.m == 104;
        return cut(partial ? Cut::Partial : Cut::Full);
    }
    case Cmd::FeedBack:
        return note(e.offset, "ESC e: a roll cannot be fed backwards on paper; nothing drawn");
    default:
        return;
    }
}

void Receipt::advance(int rows) {
    if (pageMode_.on)
        pageMode_.y += rows;
    else
        feed(rows);
}

void Receipt::feed(int rows) {
    if (rows <= 0 || !roomFor(rows))
        return;
    page_.height += rows;
    if (!drawing())
        return;
    const std::size_t size =
        static_cast<std::size_t>(page_.width) * static_cast<std::size_t>(page_.height);
    std::vector<std::uint8_t>& pixels = page_.pixels;
    if (size > pixels.capacity()) {
        // roomFor() has held the page within maxPageBytes(); a chunk may not pass it.
        const std::size_t chunk =
            static_cast<std::size_t>(page_.width) * std::size_t{kPageGrowthRows};
        const std::size_t cap = std::max(size, settings_.maxPageBytes());
        pixels.reserve(std::min(std::max({size, pixels.capacity() * 2, chunk}), cap));
    }
    pixels.resize(size, kPaper);
}

bool Receipt::roomFor(int rows) {
    const std::size_t wide = static_cast<std::size_t>(std::max(page_.width, 1));
    const auto fits = [wide, this](int height) {
        return height <= settings_.pageLimitRows &&
               wide * static_cast<std::size_t>(height) <= settings_.maxPageBytes();
    };
    if (!fits(rows))
        return false;
    if (!fits(page_.height + rows)) {
        if (drawing())
            note(offset_, "page closed at " + std::to_string(page_.height) +
                              " dots, the most one page holds: printing goes on on a new page");
        finishPage(Cut::None);
    }
    return true;
}

bool Receipt::fitsOnPage(int width, int height, const char* what, std::size_t offset) {
    const bool fits = width <= kMaxSymbolDots && height <= settings_.pageLimitRows &&
                      static_cast<std::size_t>(std::max(width, settings_.paperDots)) *
                              static_cast<std::size_t>(height) <=
                          settings_.maxPageBytes();
    if (!fits)
        note(offset, "warning: " + std::string(what) + " of " + std::to_string(width) + "x" +
                         std::to_string(height) + " dots not printed: wider than " +
                         std::to_string(kMaxSymbolDots) + " dots or longer than a page");
    return fits;
}

bool Receipt::fitsPrintingArea(int width, const char* what, std::size_t offset, bool feeds) {
    const int area = pageMode_.on ? pageWidth() : settings_.paperDots;
    if (width <= area)
        return true;
    note(offset, "warning: " + std::string(what) + " not printed: " + std::to_string(width) +
                     " dots wide, wider than the " + std::to_string(area) + "-dot printing area" +
                     (feeds ? "; only its height is fed" : ""));
    return false;
}

void Receipt::finishPage(Cut kind) {
    if (drawing()) {
        keptBytes_ += page_.pixels.size();
        // The page leaves with a buffer of its own size; the spare room stays for the next.
        Image done(page_.width, 0);
        done.height = page_.height;
        done.pixels.assign(page_.pixels.begin(), page_.pixels.end());
        job_.pages.push_back({std::move(done), kind, std::exchange(placements_, {})});
    } else {
        ++dropped_;
        placements_.clear();
    }
    // Past the job's budget the paper is only measured, never drawn: a page of no width.
    newPage(keeping() ? settings_.paperDots : 0);
}

void Receipt::newPage(int width) {
    page_.width = width;
    page_.height = 0;
    page_.pixels.clear();
}

int Receipt::block(int width, int height, const char* what) {
    const int paper = settings_.paperDots;
    roomFor(height);
    const int justify = text_.justify;
    const int x = justify == 1 ? (paper - width) / 2 : justify == 2 ? paper - width : 0;
    const int top = page_.height;
    feed(height);
    placements_.push_back({what, x, top, width, height});
    ++blocks_;
    return x;
}

void Receipt::picture(const Image& image, const char* what, std::size_t offset) {
    if (image.width == 0 || image.height == 0 ||
        !fitsOnPage(image.width, image.height, what, offset) ||
        !fitsPrintingArea(image.width, what, offset))
        return;
    if (pageMode_.on)
        return pagePicture(image, what, offset);
    const int x = block(image.width, image.height, what);
    if (drawing())
        page_.paste(image, x, page_.height - image.height);
}

void Receipt::cut(Cut kind) {
    roomFor(kCutMarkRows);
    feed(kCutMarkRows);
    // A dashed line at the cut; the partial cut leaves its middle standing.
    const int y = page_.height - 2, mid = settings_.paperDots / 2;
    for (int x = 0; x < settings_.paperDots; x += 12)
        if (kind == Cut::Full || x + 8 < mid - 12 || x > mid + 12)
            page_.fill(x, y, 8, 2, kInk);
    finishPage(kind);
    if (layout_)
        layout_->cut(kind, offset_);
}

void Receipt::note(std::size_t offset, std::string text) {
    job_.notes.push_back({offset, std::move(text)});
}

RenderedJob Receipt::endJob() {
    if (pageMode_.on) {
        holdLine();
        if (pageMode_.laid)
            printPage("the job ended in page mode: its page is printed as FF prints it");
        leavePageMode();
    }
    // Blank paper fed after the job's last cut (a cut and then CR LF, say) stays under the
    // cutter as the top of the next receipt: no page of its own.
    const bool blankAfterCut = !job_.pages.empty() && job_.pages.back().cut != Cut::None &&
                               std::all_of(page_.pixels.begin(), page_.pixels.end(),
                                           [](auto dot) { return dot == kPaper; });
    if (page_.height > 0 && !blankAfterCut)
        finishPage(Cut::None);
    placements_.clear();
    if (!partial_.empty())
        endMultiByteText();
    missingNoted_.clear();
    redNoted_ = false;
    kanjiCodeNoted_ = false;
    if (malformed_ > kMaxMalformedNotes)
        note(lastEnd_, std::to_string(malformed_ - kMaxMalformedNotes) +
                           " more malformed multi-byte sequences printed as U+FFFD, not noted "
                           "one by one");
    malformed_ = 0;
    if (!line_.empty())
        note(lastEnd_,
             std::to_string(line_.size()) + " characters wait in the line buffer for a line feed");
    if (dropped_ > 0)
        note(lastEnd_, std::to_string(dropped_) + " more pages printed but not kept: the job's " +
                           "pages passed " + std::to_string(settings_.maxJobPageBytes >> 20) +
                           " MB");
    dropped_ = 0;
    keptBytes_ = 0;
    newPage(settings_.paperDots);
    return std::exchange(job_, {});
}

} // namespace vq371::emu
