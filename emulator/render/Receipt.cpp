// Standard-mode printing: a line buffer of characters, printed on LF, and symbols on lines of
// their own, drawn on paper that grows downwards.
#include "emulator/render/Receipt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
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

const char* symbologyName(Symbology symbology) {
    static constexpr std::array<const char*, 11> names = {"UPC-A",   "UPC-E",   "EAN-13",  "EAN-8",
                                                          "CODE39",  "ITF",     "CODABAR", "CODE93",
                                                          "CODE128", "GS1-128", "CODE128"};
    return names[static_cast<std::size_t>(symbology)];
}

// NV graphics defined by key: kept for the life of the process, as a printer keeps them over a
// power cycle, and shared by its ports, up to kMaxNvGraphicsBytes of drawn dots.
constexpr std::size_t kMaxNvGraphicsBytes = 8u << 20;

struct NvGraphics {
    std::mutex mutex;
    std::map<std::uint16_t, Image> byKey;
    std::size_t bytes = 0;
};

NvGraphics& nvGraphics() {
    static NvGraphics store;
    return store;
}

std::uint16_t keyOf(std::string_view twoBytes) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(twoBytes[0]) << 8 |
                                      static_cast<std::uint8_t>(twoBytes[1]));
}

// HT stops every eight characters, as after power-on.
std::vector<int> defaultTabStops() {
    std::vector<int> stops;
    for (int column = 8; column < 256; column += 8)
        stops.push_back(column);
    return stops;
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
    table_ = CodeTable::Wpc1252;
    barcodeStyle_ = BarcodeStyle{};
    pdf417_ = Pdf417Options{};
    pdf417Ratio_ = 0;
    pdf417Data_.clear();
    dataMatrix_ = DataMatrixOptions{};
    dataMatrixData_.clear();
    line_.clear();
    lineWidth_ = 0;
    leftMargin_ = 0;
    areaWidth_ = settings_.paperDots;
    tabStops_ = defaultTabStops();
}

void Receipt::onEvent(const Event& e) {
    offset_ = e.offset;
    lastEnd_ = e.offset + e.length;
    applyStyle(style_, e);
    // A column image prints as a line of its own height: the line feed after it only makes
    // up the rest of the line spacing.
    const int imageRows = std::exchange(columnImageRows_, 0);
    switch (e.cmd) {
    case Cmd::Text:
        for (std::size_t i = 0; i < e.data.size(); ++i)
            place(static_cast<std::uint8_t>(e.data[i]), e.offset + i);
        break;
    case Cmd::LineFeed:
        if (line_.empty() && imageRows > 0)
            feed(lineSpacing_ - imageRows);
        else
            printLine();
        break;
    case Cmd::CarriageReturn:
        columnImageRows_ = imageRows;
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
    case Cmd::Tab:
        tab();
        break;
    case Cmd::TabStops:
        tabStops_.clear();
        for (char c : e.data)
            if (tabStops_.empty() || static_cast<std::uint8_t>(c) > tabStops_.back())
                tabStops_.push_back(static_cast<std::uint8_t>(c));
        break;
    case Cmd::AbsolutePosition:
        if (!moveTo(static_cast<std::uint8_t>(e.params[0]) +
                    256 * static_cast<std::uint8_t>(e.params[1])))
            note(e.offset, "warning: ESC $ to a position behind the line or past the area: "
                           "ignored");
        break;
    case Cmd::RelativePosition: {
        const auto move = static_cast<std::int16_t>(static_cast<std::uint8_t>(e.params[0]) |
                                                    static_cast<std::uint8_t>(e.params[1]) << 8);
        if (!moveTo(lineWidth_ + move))
            note(e.offset, "warning: ESC \\ to a position behind the line or past the area: "
                           "ignored");
        break;
    }
    case Cmd::LeftMargin:
    case Cmd::AreaWidth:
        // Taken at the start of a line only, as the printer does.
        if (!line_.empty()) {
            note(e.offset, "warning: " + std::string(e.name) + " inside a line is ignored");
            break;
        }
        (e.cmd == Cmd::LeftMargin ? leftMargin_ : areaWidth_) =
            static_cast<std::uint8_t>(e.params[0]) + 256 * static_cast<std::uint8_t>(e.params[1]);
        break;
    case Cmd::DefaultSpacing:
        lineSpacing_ = kDefaultLineSpacing;
        break;
    case Cmd::CodeTable:
        if (const auto table = codeTableByNumber(e.n))
            table_ = *table;
        else
            note(e.offset, "warning: ESC t " + std::to_string(e.n) +
                               " names no code table of this printer: the table in force stays");
        break;
    case Cmd::HriPosition:
        if (digit(e.n) >= 0 && digit(e.n) <= 3)
            barcodeStyle_.hri = static_cast<HriPosition>(digit(e.n));
        break;
    case Cmd::HriFont:
        if (digit(e.n) == 0 || digit(e.n) == 1)
            barcodeStyle_.hriFont = digit(e.n) == 1 ? Font::B : Font::A;
        break;
    case Cmd::FeedLines:
        flushLine();
        feed(e.n * lineSpacing_);
        break;
    case Cmd::FeedDots:
        flushLine();
        feed(e.n);
        break;
    case Cmd::FeedBack:
        note(e.offset, "ESC e: a roll cannot be fed backwards on paper; nothing drawn");
        break;
    case Cmd::Cut:
        flushLine();
        cutCommand(e);
        break;
    case Cmd::Pdf417Columns:
        if (e.n <= 30)
            pdf417_.columns = e.n;
        break;
    case Cmd::Pdf417Rows:
        if (e.n == 0 || (e.n >= 3 && e.n <= 90))
            pdf417_.rows = e.n;
        break;
    case Cmd::Pdf417ModuleWidth:
        if (e.n >= 2 && e.n <= 8)
            pdf417_.moduleWidth = e.n;
        break;
    case Cmd::Pdf417RowHeight:
        if (e.n >= 2 && e.n <= 8)
            pdf417_.rowHeight = e.n;
        break;
    case Cmd::Pdf417ErrorLevel:
        if (e.m == 48 && e.n >= 48 && e.n <= 56) {
            pdf417_.errorLevel = e.n - 48;
            pdf417Ratio_ = 0;
        } else if (e.m == 49 && e.n >= 1 && e.n <= 40) {
            pdf417Ratio_ = e.n;
        }
        break;
    case Cmd::Pdf417Options:
        pdf417_.truncated = e.n & 1;
        break;
    case Cmd::Pdf417Store:
        pdf417Data_ = e.data;
        if (e.declared > e.data.size()) {
            pdf417Data_.clear();
            note(e.offset, "warning: PDF417 data of " + std::to_string(e.declared) +
                               " bytes passes what a symbol holds: not stored");
        }
        break;
    case Cmd::Pdf417Print:
        flushLine();
        pdf417(e.offset);
        break;
    case Cmd::DataMatrixType:
        dataMatrix_.rectangular = digit(e.m) == 1;
        if (e.params.size() == 3) {
            dataMatrix_.columns = static_cast<std::uint8_t>(e.params[1]);
            dataMatrix_.rows = static_cast<std::uint8_t>(e.params[2]);
        }
        break;
    case Cmd::DataMatrixModule:
        if (e.n >= 2 && e.n <= 16)
            dataMatrix_.moduleSize = e.n;
        break;
    case Cmd::DataMatrixStore:
        dataMatrixData_ = e.data;
        if (e.declared > e.data.size()) {
            dataMatrixData_.clear();
            note(e.offset, "warning: Data Matrix data of " + std::to_string(e.declared) +
                               " bytes passes what a symbol holds: not stored");
        }
        break;
    case Cmd::DataMatrixPrint:
        flushLine();
        dataMatrix(e.offset);
        break;
    case Cmd::RasterImage:
        flushLine();
        bitImage(rasterHeader(e.params, {settings_.paperDots}), e.data, e);
        break;
    case Cmd::ColumnImage: {
        flushLine();
        const BitImage header = columnImageHeader(e.params, {settings_.paperDots});
        bitImage(header, e.data, e);
        columnImageRows_ = header.error.empty() ? header.printedHeight() : 0;
        break;
    }
    case Cmd::DefineDownloaded:
        downloadedHeader_ = downloadedImageHeader(e.params);
        downloadedData_ = e.data;
        if (!downloadedHeader_.error.empty() || e.declared != e.data.size()) {
            note(e.offset, "warning: GS * image not stored: " + downloadedHeader_.error);
            downloadedHeader_ = BitImage{};
            downloadedData_.clear();
        }
        break;
    case Cmd::PrintDownloaded:
        flushLine();
        if (downloadedHeader_.dataBytes == 0)
            note(e.offset, "warning: GS / with no image defined by GS *");
        else
            bitImage(downloadedImagePrint(downloadedHeader_, e.m, {settings_.paperDots}),
                     downloadedData_, e);
        break;
    case Cmd::GraphicsStore:
    case Cmd::GraphicsPrint:
        flushLine();
        graphics(e, std::string(e.name == "GS ( L fn 113"     ? "0q"
                                : e.cmd == Cmd::GraphicsPrint ? "02"
                                                              : "0p") +
                        std::string(e.data));
        break;
    case Cmd::GraphicsLarge:
        flushLine();
        graphics(e, e.data);
        break;
    case Cmd::NvGraphicsDefine:
        defineNvGraphics(e);
        break;
    case Cmd::NvGraphicsPrint:
        flushLine();
        printNvGraphics(e);
        break;
    case Cmd::NvGraphicsDelete: {
        NvGraphics& store = nvGraphics();
        std::lock_guard lock(store.mutex);
        if (e.params.size() == 2) {
            const auto found = store.byKey.find(keyOf(e.params));
            if (found != store.byKey.end()) {
                store.bytes -= found->second.pixels.size();
                store.byKey.erase(found);
            }
        } else {
            store.byKey.clear();
            store.bytes = 0;
        }
        break;
    }
    default: // CR, status queries and the drawer pulse leave no trace on paper; page mode is
             // not supported, so ESC FF and ESC S do nothing in standard mode
        break;
    }
}

int Receipt::areaLeft() const {
    return std::min(leftMargin_, settings_.paperDots - 1);
}

// The printing area right of the left margin: GS W, cut at the paper's edge.
int Receipt::areaWidth() const {
    return std::max(1, std::min(areaWidth_, settings_.paperDots - areaLeft()));
}

void Receipt::place(std::uint8_t byte, std::size_t offset) {
    const CellSize cell = cellSize(style_.fontB ? Font::B : Font::A);
    const int width =
        ((style_.rotated ? cell.height : cell.width) + style_.spacing) * style_.widthScale;
    if (!line_.empty() && lineWidth_ + width > areaWidth())
        printLine();
    line_.push_back({byte, style_, table_, width, true, offset});
    lineWidth_ += width;
}

// Blank space to a position in the line, in dots from the area's left edge; false when the
// position is behind the line's end or past the area.
bool Receipt::moveTo(int position) {
    if (position < lineWidth_ || position > areaWidth())
        return false;
    if (position > lineWidth_)
        line_.push_back({' ', style_, table_, position - lineWidth_, false, offset_});
    lineWidth_ = position;
    return true;
}

// HT: to the next tab stop, counted in characters of font A (B) at the present size and
// spacing; a stop past the area, or none left, leaves the position where it is.
void Receipt::tab() {
    const CellSize cell = cellSize(style_.fontB ? Font::B : Font::A);
    const int column = (cell.width + style_.spacing) * style_.widthScale;
    for (int stop : tabStops_)
        if (stop * column > lineWidth_) {
            moveTo(stop * column);
            return;
        }
}

void Receipt::printLine() {
    if (line_.empty())
        return feed(lineSpacing_);
    int tallest = 0;
    for (const Placed& p : line_) {
        const CellSize cell = cellSize(p.style.fontB ? Font::B : Font::A);
        if (p.glyph)
            tallest = std::max(tallest,
                               (p.style.rotated ? cell.width : cell.height) * p.style.heightScale);
    }
    const int rows = std::max(lineSpacing_, tallest);
    roomFor(rows, 0); // a line is far shorter than a page
    const int top = page_.height;
    feed(rows);
    reportLine(top, rows, tallest);
    if (!drawing()) {
        line_.clear();
        lineWidth_ = 0;
        return;
    }
    Image line(settings_.paperDots, rows);
    const int room = areaWidth() - lineWidth_;
    int x = areaLeft() + (justify_ == 1 ? room / 2 : justify_ == 2 ? room : 0);
    for (const Placed& p : line_) {
        if (!p.glyph) {
            x += p.advance;
            continue;
        }
        const Font font = p.style.fontB ? Font::B : Font::A;
        const bool bold = p.style.emphasised || p.style.doubleStrike;
        const int sx = p.style.widthScale, sy = p.style.heightScale;
        const Cell& cell = p.table == CodeTable::Wpc1252
                               ? glyphs_.cell(font, bold, p.byte)
                               : glyphs_.cell(font, bold, p.table, p.byte);
        const int h = p.style.rotated ? cell.size.width : cell.size.height;
        // Characters of one line stand on a common bottom edge.
        const int y = tallest - h * sy;
        const std::uint8_t ink = p.style.reverse ? kPaper : kInk;
        if (p.style.reverse)
            line.fill(x, y, p.advance, h * sy, kInk);
        for (int cy = 0; cy < cell.size.height; ++cy)
            for (int cx = 0; cx < cell.size.width; ++cx)
                if (cell.at(cx, cy)) {
                    // Turned clockwise: the cell's left column becomes its top row.
                    const int dx = p.style.rotated ? cell.size.height - 1 - cy : cx;
                    const int dy = p.style.rotated ? cx : cy;
                    line.fill(x + dx * sx, y + dy * sy, sx, sy, ink);
                }
        // Neither reversed nor turned characters are underlined.
        if (p.style.underline && !p.style.reverse && !p.style.rotated)
            line.fill(x, tallest - p.style.underline, p.advance, p.style.underline, kInk);
        x += p.advance;
    }
    // Upside down, the whole line turns: it reads right way up with the paper turned round.
    if (line_.front().style.upsideDown)
        std::reverse(line.pixels.begin(), line.pixels.end());
    page_.paste(line, 0, top);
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
    ++blocks_;
    return x;
}

void Receipt::barcode(const Event& e) {
    // CODE128 with its code sets given in the data, and the retail codes without readable
    // text, are drawn by our own encoder (its notes name the fault in the data plainly); the
    // other symbologies, and any with readable text, by libzint.
    const bool ownEncoder =
        e.m == 73 || ((e.m == 0 || e.m == 2 || e.m == 3 || e.m == 65 || e.m == 67 || e.m == 68) &&
                      barcodeStyle_.hri == HriPosition::None);
    if (!ownEncoder) {
        const auto symbology = symbologyByNumber(e.m);
        if (!symbology)
            return note(e.offset, "warning: GS k " + std::to_string(e.m) +
                                      ": a symbology this printer does not draw");
        BarcodeStyle style = barcodeStyle_;
        style.moduleWidth = barWidth_;
        style.height = barHeight_;
        const DrawnSymbol drawn = drawBarcode(*symbology, e.data, style, glyphs_);
        const char* what = symbologyName(*symbology);
        if (!drawn.error.empty())
            return note(e.offset, std::string("warning: ") + what + " not printed: " + drawn.error);
        const std::size_t before = blocks_;
        picture(drawn.image, what, e.offset);
        return reportSymbol(before, what, e.data, barWidth_, drawn.hri, e.offset);
    }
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
    reportSymbol(blocks_ - 1, name, e.data, barWidth_, {}, e.offset);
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
            if (qr.modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(qr.size) +
                           static_cast<std::size_t>(col)])
                page_.fill(x + col * qrModule_, top + row * qrModule_, qrModule_, qrModule_, kInk);
    reportSymbol(blocks_ - 1, "QR code", qrData_, qrModule_, {}, offset);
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
    reportImage(blocks_ - 1, "logo", e.offset);
}

void Receipt::picture(const Image& image, const char* what, std::size_t offset) {
    if (image.width == 0 || image.height == 0 ||
        !fitsOnPage(image.width, image.height, what, offset))
        return;
    const int x = block(image.width, image.height, what, offset);
    if (drawing())
        page_.paste(image, x, page_.height - image.height);
}

void Receipt::bitImage(const BitImage& header, std::string_view data, const Event& e) {
    const std::string what(e.name);
    if (!header.error.empty())
        return note(e.offset, "warning: " + what + " not printed: " + header.error);
    if (e.declared > data.size() && e.cmd != Cmd::PrintDownloaded)
        return note(e.offset, "warning: " + what + " not printed: its " +
                                  std::to_string(e.declared) + " bytes pass the image cap");
    if (data.size() != header.dataBytes)
        return note(e.offset, "warning: " + what +
                                  " not printed: its data does not match "
                                  "its size");
    const std::size_t before = blocks_;
    picture(drawBitImage(header, data), what.c_str(), e.offset);
    reportImage(before, what, e.offset);
}

// GS ( L / GS 8 L: body is m fn and what follows.
void Receipt::graphics(const Event& e, std::string_view body) {
    if (body.size() < 2 || body[0] != '0')
        return note(e.offset, "warning: graphics function not drawn");
    const char fn = body[1];
    const std::string_view rest = body.substr(2);
    if (fn == 'p') {
        const BitImage header = graphicsHeader(
            rest.substr(0, std::min<std::size_t>(8, rest.size())),
            e.declared + (e.cmd == Cmd::GraphicsLarge ? 0 : 2), {settings_.paperDots});
        if (!header.error.empty())
            return note(e.offset, "warning: graphics not stored: " + header.error);
        if (e.declared > e.data.size() || rest.size() != 8 + header.dataBytes)
            return note(e.offset, "warning: graphics not stored: its data passes the image cap");
        graphics_ = drawBitImage(header, rest.substr(8));
    } else if (fn == '2' || fn == '\x02') {
        if (graphics_.width == 0)
            return note(e.offset, "warning: no graphics stored to print");
        const std::size_t before = blocks_;
        picture(graphics_, "graphics", e.offset);
        reportImage(before, "graphics", e.offset);
    } else {
        note(e.offset, "warning: graphics function " +
                           std::to_string(static_cast<std::uint8_t>(fn)) +
                           " is taken but not drawn");
    }
}

// GS ( L fn 67: a kc1 kc2 b xL xH yL yH, then b times c and ceil(x / 8) * y bytes of rows; the
// colours all print as ink on a one-colour head.
void Receipt::defineNvGraphics(const Event& e) {
    const std::string_view d = e.data;
    if (d.size() < 8 || e.declared > d.size())
        return note(e.offset, "warning: NV graphics not stored: too short or past the image cap");
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(d[i]); };
    const int colours = byte(3);
    BitImage image;
    image.width = byte(4) | byte(5) << 8;
    image.height = byte(6) | byte(7) << 8;
    image.dataBytes =
        static_cast<std::size_t>((image.width + 7) / 8) * static_cast<std::size_t>(image.height);
    if (colours < 1 || colours > 2 || image.width < 1 || image.width > kMaxSymbolDots ||
        image.height < 1 || image.height > ImageLimits{}.maxHeight ||
        d.size() != 8 + static_cast<std::size_t>(colours) * (1 + image.dataBytes))
        return note(e.offset, "warning: NV graphics not stored: the sizes do not agree");
    Image drawn = drawBitImage(image, d.substr(9, image.dataBytes));
    if (colours == 2) {
        const Image second = drawBitImage(image, d.substr(10 + image.dataBytes));
        for (std::size_t i = 0; i < drawn.pixels.size(); ++i)
            drawn.pixels[i] = std::min(drawn.pixels[i], second.pixels[i]);
    }
    NvGraphics& store = nvGraphics();
    std::lock_guard lock(store.mutex);
    const std::uint16_t key = keyOf(d.substr(1, 2));
    const auto old = store.byKey.find(key);
    const std::size_t freed = old != store.byKey.end() ? old->second.pixels.size() : 0;
    if (store.bytes - freed + drawn.pixels.size() > kMaxNvGraphicsBytes)
        return note(e.offset, "warning: NV graphics not stored: the store holds " +
                                  std::to_string(kMaxNvGraphicsBytes >> 20) + " MB at most");
    store.bytes = store.bytes - freed + drawn.pixels.size();
    store.byKey[key] = std::move(drawn);
}

// GS ( L fn 69 kc1 kc2 x y: x and y 1 or 2, the enlargement.
void Receipt::printNvGraphics(const Event& e) {
    Image stored;
    {
        NvGraphics& store = nvGraphics();
        std::lock_guard lock(store.mutex);
        const auto found = store.byKey.find(keyOf(e.params));
        if (found == store.byKey.end())
            return note(e.offset, "warning: no NV graphics stored under that key");
        stored = found->second;
    }
    const int sx = e.n == 2 ? 2 : 1, sy = e.m == 2 ? 2 : 1;
    if (stored.width * sx > settings_.paperDots)
        return note(e.offset, "warning: NV graphics wider than the paper: not printed");
    Image scaled(stored.width * sx, stored.height * sy);
    for (int y = 0; y < scaled.height; ++y)
        for (int x = 0; x < scaled.width; ++x)
            scaled.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(scaled.width) +
                          static_cast<std::size_t>(x)] = stored.at(x / sx, y / sy);
    const std::size_t before = blocks_;
    picture(scaled, "NV graphics", e.offset);
    reportImage(before, "NV graphics", e.offset);
}

void Receipt::pdf417(std::size_t offset) {
    Pdf417Options options = pdf417_;
    if (pdf417Ratio_ > 0) {
        // The level whose 2^(level+1) correction codewords cover the ratio of the data's
        // codewords (byte compaction: about 5 codewords for 6 bytes).
        const double codewords = std::ceil(static_cast<double>(pdf417Data_.size()) * 5 / 6);
        const double wanted = codewords * pdf417Ratio_ / 10.0;
        options.errorLevel = 0;
        while (options.errorLevel < 8 && (2 << options.errorLevel) < wanted)
            ++options.errorLevel;
    }
    const DrawnSymbol drawn = drawPdf417(pdf417Data_, options);
    if (!drawn.error.empty())
        return note(offset, "warning: PDF417 not printed: " + drawn.error);
    const std::size_t before = blocks_;
    picture(drawn.image, "PDF417", offset);
    reportSymbol(before, "PDF417", pdf417Data_, options.moduleWidth, {}, offset);
}

void Receipt::dataMatrix(std::size_t offset) {
    const DrawnSymbol drawn = drawDataMatrix(dataMatrixData_, dataMatrix_);
    if (!drawn.error.empty())
        return note(offset, "warning: Data Matrix not printed: " + drawn.error);
    const std::size_t before = blocks_;
    picture(drawn.image, "Data Matrix", offset);
    reportSymbol(before, "Data Matrix", dataMatrixData_, dataMatrix_.moduleSize, {}, offset);
}

// GS V: m 0/48/65/97/103 full, the next of each partial; 65 and up feed n dots first.
void Receipt::cutCommand(const Event& e) {
    const std::uint8_t m = e.m;
    if (m >= 65)
        feed(static_cast<std::uint8_t>(e.params.size() > 1 ? e.params[1] : 0));
    const bool partial = m == 1 || m == 49 || m == 66 || m == 98 || m == 104;
    cut(partial ? Cut::Partial : Cut::Full);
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
    if (layout_)
        layout_->cut(kind, offset_);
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
