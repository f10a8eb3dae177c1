// The receipt's image room: stored logos, bit images, downloaded images, graphics and the
// printer's NV graphics, each drawn on lines of its own; ESC * bands go into the line.
#include <algorithm>

#include "emulator/render/Receipt.h"

namespace vq371::emu {

namespace {

constexpr int kPlaceholderWidth = 192, kPlaceholderHeight = 96, kFrame = 2;

std::uint16_t keyOf(std::string_view twoBytes) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(twoBytes[0]) << 8 |
                                      static_cast<std::uint8_t>(twoBytes[1]));
}

void drawCell(Image& page, const Cell& cell, int x, int y) {
    for (int cy = 0; cy < cell.size.height; ++cy)
        for (int cx = 0; cx < cell.size.width; ++cx)
            if (cell.at(cx, cy))
                page.fill(x + cx, y + cy, 1, 1, kInk);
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
                 (box.height - cell.height) / 2);
        x += cell.width;
    }
    return box;
}

} // namespace

void Receipt::imageCommand(const Event& e) {
    switch (e.cmd) {
    case Cmd::DefineDownloaded:
        images_.downloadedHeader = downloadedImageHeader(e.params);
        images_.downloadedData = e.data;
        if (!images_.downloadedHeader.error.empty() || e.declared != e.data.size()) {
            note(e.offset, "warning: GS * image not stored: " + images_.downloadedHeader.error);
            images_.downloadedHeader = BitImage{};
            images_.downloadedData.clear();
        }
        return;
    case Cmd::NvGraphicsDefine:
        return defineNvGraphics(e);
    case Cmd::NvGraphicsDelete:
        if (e.params.size() == 2)
            settings_.nvGraphics->erase(keyOf(e.params));
        else
            settings_.nvGraphics->clear();
        return;
    case Cmd::ColumnImage: {
        // A band of the line it is in: the line feed prints it.
        const BitImage header = columnImageHeader(e.params, {settings_.paperDots});
        if (header.error.empty() && e.data.size() == header.dataBytes)
            return band(drawBitImage(header, e.data), e.offset);
        return bitImage(header, e.data, e); // says why it is not printed
    }
    default:
        break;
    }
    // The rest print, or store graphics, on lines of their own.
    flushLine();
    switch (e.cmd) {
    case Cmd::NvLogo:
        return logo(e);
    case Cmd::RasterImage:
        return bitImage(rasterHeader(e.params, {settings_.paperDots}), e.data, e);
    case Cmd::PrintDownloaded:
        if (images_.downloadedHeader.dataBytes == 0)
            return note(e.offset, "warning: GS / with no image defined by GS *");
        return bitImage(downloadedImagePrint(images_.downloadedHeader, e.m, {settings_.paperDots}),
                        images_.downloadedData, e);
    case Cmd::GraphicsStore:
    case Cmd::GraphicsPrint:
        return graphics(e, e.fn, e.data);
    case Cmd::GraphicsLarge: // the body from m on: m fn and the rest
        if (e.data.size() < 2 || e.data[0] != '0')
            return note(e.offset, "warning: graphics function not drawn");
        return graphics(e, static_cast<std::uint8_t>(e.data[1]), e.data.substr(2));
    case Cmd::NvGraphicsPrint:
        return printNvGraphics(e);
    default:
        return;
    }
}

void Receipt::logo(const Event& e) {
    const auto stored = settings_.logos.find(e.n);
    const Image source =
        stored != settings_.logos.end() ? stored->second : placeholder(glyphs_, e.n);
    if (stored == settings_.logos.end())
        note(e.offset, "logo " + std::to_string(e.n) + " has no picture (--logo " +
                           std::to_string(e.n) + "=FILE.png): a placeholder is drawn");
    const int d = digit(e.m);
    const int sx = d == 1 || d == 3 ? 2 : 1, sy = d == 2 || d == 3 ? 2 : 1;
    if (!fitsOnPage(source.width * sx, source.height * sy, "logo", e.offset))
        return;
    Image scaled(source.width * sx, source.height * sy);
    for (int y = 0; y < source.height; ++y)
        for (int px = 0; px < source.width; ++px)
            if (source.at(px, y) < 128)
                scaled.fill(px * sx, y * sy, sx, sy, kInk);
    const std::size_t before = blocks_;
    picture(scaled, "logo", e.offset);
    reportImage(before, "logo", e.offset);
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

// GS ( L / GS 8 L: fn 112 stores the graphics (fn 113 is taken, not drawn), fn 50 or 2
// prints them; rest is what follows m fn.
void Receipt::graphics(const Event& e, std::uint8_t fn, std::string_view rest) {
    if (fn == 'p') {
        // GS ( L counts m and fn in its size; GS 8 L's count is the body's.
        const BitImage header = graphicsHeader(
            rest.substr(0, std::min<std::size_t>(8, rest.size())),
            e.declared + (e.cmd == Cmd::GraphicsLarge ? 0 : 2), {settings_.paperDots});
        if (!header.error.empty())
            return note(e.offset, "warning: graphics not stored: " + header.error);
        if (e.declared > e.data.size() || rest.size() != 8 + header.dataBytes)
            return note(e.offset, "warning: graphics not stored: its data passes the image cap");
        images_.graphics = drawBitImage(header, rest.substr(8));
    } else if (fn == '2' || fn == 2) {
        if (images_.graphics.width == 0)
            return note(e.offset, "warning: no graphics stored to print");
        const std::size_t before = blocks_;
        picture(images_.graphics, "graphics", e.offset);
        reportImage(before, "graphics", e.offset);
    } else {
        note(e.offset,
             "warning: graphics function " + std::to_string(fn) + " is taken but not drawn");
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
    if (!settings_.nvGraphics->define(keyOf(d.substr(1, 2)), std::move(drawn)))
        note(e.offset, "warning: NV graphics not stored: the store holds " +
                           std::to_string(NvGraphicsStore::kMaxBytes >> 20) + " MB at most");
}

// GS ( L fn 69 kc1 kc2 x y: x and y 1 or 2, the enlargement.
void Receipt::printNvGraphics(const Event& e) {
    const std::optional<Image> stored = settings_.nvGraphics->find(keyOf(e.params));
    if (!stored)
        return note(e.offset, "warning: no NV graphics stored under that key");
    const int sx = e.n == 2 ? 2 : 1, sy = e.m == 2 ? 2 : 1;
    if (stored->width * sx > settings_.paperDots)
        return note(e.offset, "warning: NV graphics wider than the paper: not printed");
    Image scaled(stored->width * sx, stored->height * sy);
    for (int y = 0; y < scaled.height; ++y)
        for (int x = 0; x < scaled.width; ++x)
            scaled.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(scaled.width) +
                          static_cast<std::size_t>(x)] = stored->at(x / sx, y / sy);
    const std::size_t before = blocks_;
    picture(scaled, "NV graphics", e.offset);
    reportImage(before, "NV graphics", e.offset);
}

} // namespace vq371::emu
