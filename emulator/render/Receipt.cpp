// Standard-mode printing: a line buffer of characters, printed on LF, and symbols on lines of
// their own, drawn on paper that grows downwards.
#include "emulator/render/Receipt.h"

#include <algorithm>
#include <utility>

namespace vq371::emu {

namespace {

constexpr int kDefaultLineSpacing = 30; // 1/6 inch at the printer's 180 dpi motion unit
constexpr int kDefaultBarHeight = 162;
constexpr int kDefaultBarWidth = 3;
constexpr int kDefaultQrModule = 3;
constexpr int kCutMarkRows = 4;
constexpr int kPlaceholderWidth = 192, kPlaceholderHeight = 96, kFrame = 2;

const char* symbologyName(std::uint8_t m) {
    switch (m) {
    case 0:
    case 65:
        return "UPC-A";
    case 2:
    case 67:
        return "EAN-13";
    case 3:
    case 68:
        return "EAN-8";
    case 73:
        return "CODE128";
    default:
        return "barcode";
    }
}

void drawCell(Image& page, const Cell& cell, int x, int y, int sx, int sy) {
    for (int cy = 0; cy < cell.size.height; ++cy)
        for (int cx = 0; cx < cell.size.width; ++cx)
            if (cell.at(cx, cy))
                page.fill(x + cx * sx, y + cy * sy, sx, sy, kInk);
}

// A framed box with "LOGO n" in it, for a logo the emulator was given no picture of.
Image placeholder(const Glyphs& glyphs, std::uint8_t n) {
    Image box(kPlaceholderWidth, kPlaceholderHeight);
    box.fill(0, 0, box.width, kFrame, kInk);
    box.fill(0, box.height - kFrame, box.width, kFrame, kInk);
    box.fill(0, 0, kFrame, box.height, kInk);
    box.fill(box.width - kFrame, 0, kFrame, box.height, kInk);
    const std::string text = "LOGO " + std::to_string(n);
    const CellSize cell = cellSize(Font::A);
    int x = (box.width - cell.width * static_cast<int>(text.size())) / 2;
    for (char c : text) {
        drawCell(box, glyphs.cell(Font::A, false, static_cast<std::uint8_t>(c)), x,
                 (box.height - cell.height) / 2, 1, 1);
        x += cell.width;
    }
    return box;
}

} // namespace

Receipt::Receipt(const Glyphs& glyphs, RenderSettings settings)
    : glyphs_(glyphs), settings_(std::move(settings)), page_(settings_.paperDots, 0) {
    reset();
}

void Receipt::reset() {
    style_ = Style{};
    justify_ = 0;
    lineSpacing_ = kDefaultLineSpacing;
    barHeight_ = kDefaultBarHeight;
    barWidth_ = kDefaultBarWidth;
    qrModule_ = kDefaultQrModule;
    qrLevel_ = QrLevel::L;
    qrData_.clear();
    line_.clear();
    lineWidth_ = 0;
}

void Receipt::onEvent(const Event& e) {
    offset_ = e.offset;
    lastEnd_ = e.offset + e.length;
    applyStyle(style_, e);
    switch (e.cmd) {
    case Cmd::Text:
        for (char c : e.data)
            place(static_cast<std::uint8_t>(c));
        break;
    case Cmd::LineFeed:
        printLine();
        break;
    case Cmd::Initialize:
        reset();
        break;
    case Cmd::Justify:
        // The printer takes the alignment only at the start of a line.
        if (!line_.empty())
            note(e.offset, "warning: ESC a inside a line is ignored");
        else if (digit(e.n) >= 0 && digit(e.n) <= 2)
            justify_ = digit(e.n);
        break;
    case Cmd::LineSpacing:
        lineSpacing_ = e.n;
        break;
    case Cmd::FullCut:
    case Cmd::PartialCut:
        flushLine();
        cut(e.cmd == Cmd::FullCut ? Cut::Full : Cut::Partial);
        break;
    case Cmd::NvLogo:
        flushLine();
        logo(e);
        break;
    case Cmd::BarcodeHeight:
        if (e.n > 0)
            barHeight_ = e.n;
        break;
    case Cmd::BarcodeWidth:
        if (e.n >= 1 && e.n <= 6)
            barWidth_ = e.n;
        else
            note(e.offset, "warning: module width " + std::to_string(e.n) +
                               " is outside 1 to 6 and was ignored");
        break;
    case Cmd::Barcode:
        flushLine();
        barcode(e);
        break;
    case Cmd::QrModuleSize:
        if (e.n >= 1 && e.n <= 16)
            qrModule_ = e.n;
        break;
    case Cmd::QrErrorCorrection:
        if (digit(e.n) >= 0 && digit(e.n) <= 3)
            qrLevel_ = static_cast<QrLevel>(digit(e.n));
        break;
    case Cmd::QrStore:
        qrData_ = e.data;
        break;
    case Cmd::QrPrint:
        flushLine();
        qrCode(e.offset);
        break;
    default: // CR, status queries and the drawer pulse leave no trace on paper; page mode is
             // not supported, so ESC FF and ESC S do nothing in standard mode
        break;
    }
}

void Receipt::place(std::uint8_t byte) {
    const CellSize cell = cellSize(style_.fontB ? Font::B : Font::A);
    const int width = cell.width * (style_.doubleWidth ? 2 : 1);
    if (!line_.empty() && lineWidth_ + width > settings_.paperDots)
        printLine();
    line_.push_back({byte, style_});
    lineWidth_ += width;
}

void Receipt::printLine() {
    if (line_.empty())
        return feed(lineSpacing_);
    int tallest = 0;
    for (const Placed& p : line_) {
        const CellSize cell = cellSize(p.style.fontB ? Font::B : Font::A);
        tallest = std::max(tallest, cell.height * (p.style.doubleHeight ? 2 : 1));
    }
    const int rows = std::max(lineSpacing_, tallest);
    roomFor(rows, 0); // a line is far shorter than a page
    const int top = page_.height;
    feed(rows);
    if (!drawing()) {
        line_.clear();
        lineWidth_ = 0;
        return;
    }
    const int room = settings_.paperDots - lineWidth_;
    int x = justify_ == 1 ? room / 2 : justify_ == 2 ? room : 0;
    for (const Placed& p : line_) {
        const Font font = p.style.fontB ? Font::B : Font::A;
        const bool bold = p.style.emphasised || p.style.doubleStrike;
        const int sx = p.style.doubleWidth ? 2 : 1, sy = p.style.doubleHeight ? 2 : 1;
        const Cell& cell = glyphs_.cell(font, bold, p.byte);
        // Characters of one line stand on a common bottom edge.
        const int y = top + tallest - cell.size.height * sy;
        drawCell(page_, cell, x, y, sx, sy);
        if (p.style.underline)
            page_.fill(x, top + tallest - p.style.underline, cell.size.width * sx,
                       p.style.underline, kInk);
        x += cell.size.width * sx;
    }
    line_.clear();
    lineWidth_ = 0;
}

void Receipt::flushLine() {
    if (!line_.empty())
        printLine();
}

void Receipt::feed(int rows) {
    if (rows <= 0 || !roomFor(rows, 0))
        return;
    if (!drawing()) {
        page_.height += rows;
        return;
    }
    const int top = page_.height;
    page_.height += rows;
    page_.pixels.resize(
        static_cast<std::size_t>(page_.width) * static_cast<std::size_t>(page_.height), kPaper);
    if (page_.width > settings_.paperDots)
        page_.fill(settings_.paperDots, top, page_.width - settings_.paperDots, rows, kOffPaper);
}

bool Receipt::roomFor(int rows, int width) {
    const std::size_t wide = static_cast<std::size_t>(std::max({width, page_.width, 1}));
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

void Receipt::finishPage(Cut kind) {
    if (drawing()) {
        keptBytes_ += page_.pixels.size();
        job_.pages.push_back({std::move(page_), kind, std::exchange(placements_, {})});
    } else {
        ++dropped_;
        placements_.clear();
    }
    // Past the job's budget the paper is only measured, never drawn: a page of no width.
    page_ = Image(keeping() ? settings_.paperDots : 0, 0);
}

int Receipt::block(int width, int height, const char* what, std::size_t offset) {
    const int paper = settings_.paperDots;
    roomFor(height, width);
    int x = 0;
    if (width > paper) {
        note(offset, "warning: " + std::string(what) + " is " + std::to_string(width) +
                         " dots wide, wider than the " + std::to_string(paper) +
                         "-dot paper: drawn past its edge");
        if (width > page_.width && drawing()) {
            Image wider(width, page_.height, kOffPaper);
            wider.paste(page_, 0, 0);
            page_ = std::move(wider);
        }
    } else {
        x = justify_ == 1 ? (paper - width) / 2 : justify_ == 2 ? paper - width : 0;
    }
    const int top = page_.height;
    feed(height);
    // The symbol itself is shown whole, even where it runs off the paper.
    page_.fill(x, top, width, height, kPaper);
    placements_.push_back({what, x, top, width, height});
    return x;
}

void Receipt::barcode(const Event& e) {
    const Barcode code = encodeBarcode(e.m, e.data);
    const std::string name = symbologyName(e.m);
    if (!code.error.empty())
        return note(e.offset, "warning: " + name + " not printed: " + code.error);
    const int width = static_cast<int>(code.modules.size()) * barWidth_;
    if (!fitsOnPage(width, barHeight_, name.c_str(), e.offset))
        return;
    const int x = block(width, barHeight_, name.c_str(), e.offset);
    const int top = page_.height - barHeight_;
    for (std::size_t i = 0; i < code.modules.size(); ++i)
        if (code.modules[i])
            page_.fill(x + static_cast<int>(i) * barWidth_, top, barWidth_, barHeight_, kInk);
}

void Receipt::qrCode(std::size_t offset) {
    const QrCode qr = encodeQr(qrData_, qrLevel_);
    if (!qr.error.empty())
        return note(offset, "warning: QR code not printed: " + qr.error);
    const int side = qr.size * qrModule_;
    if (!fitsOnPage(side, side, "QR code", offset))
        return;
    const int x = block(side, side, "QR code", offset);
    const int top = page_.height - side;
    for (int row = 0; row < qr.size; ++row)
        for (int col = 0; col < qr.size; ++col)
            if (qr.modules[static_cast<std::size_t>(row * qr.size + col)])
                page_.fill(x + col * qrModule_, top + row * qrModule_, qrModule_, qrModule_, kInk);
}

void Receipt::logo(const Event& e) {
    const auto stored = settings_.logos.find(e.n);
    const Image picture =
        stored != settings_.logos.end() ? stored->second : placeholder(glyphs_, e.n);
    if (stored == settings_.logos.end())
        note(e.offset, "logo " + std::to_string(e.n) + " has no picture (--logo " +
                           std::to_string(e.n) + "=FILE.png): a placeholder is drawn");
    const int d = digit(e.m);
    const int sx = d == 1 || d == 3 ? 2 : 1, sy = d == 2 || d == 3 ? 2 : 1;
    if (!fitsOnPage(picture.width * sx, picture.height * sy, "logo", e.offset))
        return;
    const int x = block(picture.width * sx, picture.height * sy, "logo", e.offset);
    const int top = page_.height - picture.height * sy;
    for (int y = 0; y < picture.height; ++y)
        for (int px = 0; px < picture.width; ++px)
            if (picture.at(px, y) < 128)
                page_.fill(x + px * sx, top + y * sy, sx, sy, kInk);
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

void Receipt::cut(Cut kind) {
    roomFor(kCutMarkRows, 0);
    feed(kCutMarkRows);
    // A dashed line at the cut; the partial cut leaves its middle standing.
    const int y = page_.height - 2, mid = settings_.paperDots / 2;
    for (int x = 0; x < settings_.paperDots; x += 12)
        if (kind == Cut::Full || x + 8 < mid - 12 || x > mid + 12)
            page_.fill(x, y, 8, 2, kInk);
    finishPage(kind);
}

void Receipt::note(std::size_t offset, std::string text) {
    job_.notes.push_back({offset, std::move(text)});
}

RenderedJob Receipt::endJob() {
    if (page_.height > 0)
        finishPage(Cut::None);
    if (!line_.empty())
        note(lastEnd_,
             std::to_string(line_.size()) + " characters wait in the line buffer for a line feed");
    if (dropped_ > 0)
        note(lastEnd_, std::to_string(dropped_) + " more pages printed but not kept: the job's " +
                           "pages passed " + std::to_string(settings_.maxJobPageBytes >> 20) +
                           " MB");
    dropped_ = 0;
    keptBytes_ = 0;
    page_ = Image(settings_.paperDots, 0);
    return std::exchange(job_, {});
}

} // namespace vq371::emu
