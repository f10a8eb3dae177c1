// The receipt's page mode room: ESC L starts a page of its own, on which lines, symbols and
// images are laid in the area ESC W sets, in the direction ESC T sets, at the positions GS $,
// GS \, ESC $ and ESC \ move to; FF and ESC FF put the page on the paper, CAN clears the area.
#include <algorithm>

#include "emulator/render/Receipt.h"

namespace vq371::emu {

namespace {

int word(std::string_view params, std::size_t low) {
    return static_cast<std::uint8_t>(params[low]) | static_cast<std::uint8_t>(params[low + 1]) << 8;
}

// The picture turned by quarter turns counterclockwise.
Image turned(const Image& source, int quarters) {
    if (quarters == 0)
        return source;
    const bool across = quarters % 2 == 1;
    const int w = source.width, h = source.height;
    Image out(across ? h : w, across ? w : h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t dot = source.at(x, y);
            if (quarters == 1)
                out.at(y, w - 1 - x) = dot;
            else if (quarters == 2)
                out.at(w - 1 - x, h - 1 - y) = dot;
            else
                out.at(h - 1 - y, x) = dot;
        }
    return out;
}

// Burns the picture's ink into the page: what was laid before stays, as in the printer's page
// buffer.
void burn(Image& page, const Image& picture, int left, int top) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) < 128 && left + x < page.width && top + y < page.height)
                page.at(left + x, top + y) = kInk;
}

bool overlaps(const Box& a, int x, int y, int width, int height) {
    return a.x < x + width && x < a.x + a.width && a.y < y + height && y < a.y + a.height;
}

} // namespace

void Receipt::pageCommand(const Event& e) {
    PageMode& page = pageMode_;
    switch (e.cmd) {
    case Cmd::PageMode:
        if (page.on)
            return;
        if (!line_.empty())
            return note(e.offset, "warning: ESC L inside a line is ignored");
        page.on = true;
        page.y = 0;
        page.canvas = Image(settings_.paperDots, page.area.y + page.area.height);
        return;
    case Cmd::PrintArea:
        return pageArea(e);
    case Cmd::PrintDirection: {
        const int direction = digit(e.n);
        if (direction < 0 || direction > 3)
            return note(e.offset,
                        "warning: ESC T " + std::to_string(e.n) + " names no direction: ignored");
        // Lines start afresh at the area's start in the new direction.
        holdLine();
        line_.clear();
        bands_.clear();
        lineWidth_ = 0;
        page.direction = direction;
        page.y = 0;
        return;
    }
    case Cmd::VerticalPosition:
    case Cmd::VerticalMove: {
        const std::string name(e.name);
        if (!page.on)
            return note(e.offset, "warning: " + name + " outside page mode is ignored");
        const int value = word(e.params, 0);
        const int y =
            e.cmd == Cmd::VerticalPosition ? value : page.y + static_cast<std::int16_t>(value);
        if (y < 0 || y >= pageHeight())
            return note(e.offset, "warning: " + name + " to " + std::to_string(y) +
                                      ", outside the page mode area: ignored");
        holdLine();
        page.y = y;
        return;
    }
    case Cmd::FormFeed:
    case Cmd::PrintPage:
        if (!page.on)
            return;
        holdLine();
        printPage(nullptr);
        // FF leaves page mode; ESC FF keeps the page and the position for more.
        if (e.cmd == Cmd::FormFeed)
            leavePageMode();
        return;
    case Cmd::CancelPage: {
        if (!page.on)
            return;
        line_.clear();
        bands_.clear();
        lineWidth_ = 0;
        const PageArea& a = page.area;
        page.canvas.fill(a.x, a.y, a.width, a.height, kPaper);
        std::erase_if(page.placements, [&a](const Placement& p) {
            return overlaps({0, p.x, p.y, p.width, p.height}, a.x, a.y, a.width, a.height);
        });
        std::erase_if(page.held, [&a](const HeldReport& h) {
            const Box& box = h.kind == HeldReport::Kind::Text     ? h.text.box
                             : h.kind == HeldReport::Kind::Symbol ? h.symbol.box
                                                                  : h.image.box;
            return overlaps(box, a.x, a.y, a.width, a.height);
        });
        return;
    }
    case Cmd::StandardMode:
        if (!page.on)
            return;
        if (page.laid || !line_.empty())
            note(e.offset, "warning: ESC S leaves page mode: its page, never printed, is dropped");
        return leavePageMode();
    default:
        return;
    }
}

// ESC W x y dx dy: an area outside the paper, or running past its edge or the page's foot, is
// cut to what lies on them, as the printers do.
void Receipt::pageArea(const Event& e) {
    const int x = word(e.params, 0), y = word(e.params, 2);
    const int width = word(e.params, 4), height = word(e.params, 6);
    if (width == 0 || height == 0)
        return note(e.offset, "warning: ESC W of an area of no width or height is ignored");
    const int paper = settings_.paperDots;
    const int rows = std::min(kPageAreaRows, settings_.pageLimitRows);
    PageArea area;
    area.x = std::min(x, paper - 1);
    area.y = std::min(y, rows - 1);
    area.width = std::min(width, paper - area.x);
    area.height = std::min(height, rows - area.y);
    if (area.x != x || area.y != y || area.width != width || area.height != height) {
        const auto text = [](int ax, int ay, int aw, int ah) {
            return std::to_string(ax) + "," + std::to_string(ay) + ", " + std::to_string(aw) +
                   " by " + std::to_string(ah);
        };
        note(e.offset, "warning: ESC W area at " + text(x, y, width, height) +
                           " dots passes the page mode's " + std::to_string(paper) + " by " +
                           std::to_string(rows) + " dots: cut to " +
                           text(area.x, area.y, area.width, area.height));
    }
    PageMode& page = pageMode_;
    if (!page.on) {
        page.area = area;
        return;
    }
    // What was laid in the former area stays on the page; lines start afresh in the new one.
    holdLine();
    line_.clear();
    bands_.clear();
    lineWidth_ = 0;
    page.area = area;
    page.y = 0;
    if (page.canvas.height < area.y + area.height) {
        Image longer(settings_.paperDots, area.y + area.height);
        longer.paste(page.canvas, 0, 0);
        page.canvas = std::move(longer);
    }
}

int Receipt::pageWidth() const {
    const PageArea& a = pageMode_.area;
    return pageMode_.direction % 2 == 0 ? a.width : a.height;
}

int Receipt::pageHeight() const {
    const PageArea& a = pageMode_.area;
    return pageMode_.direction % 2 == 0 ? a.height : a.width;
}

Box Receipt::onCanvas(int x, int y, int width, int height) const {
    const PageArea& a = pageMode_.area;
    switch (pageMode_.direction) {
    case 1: // bottom to top, from the bottom left
        return {0, a.x + y, a.y + a.height - x - width, height, width};
    case 2: // right to left, from the bottom right: upside down
        return {0, a.x + a.width - x - width, a.y + a.height - y - height, width, height};
    case 3: // top to bottom, from the top right
        return {0, a.x + a.width - y - height, a.y + x, height, width};
    default:
        return {0, a.x + x, a.y + y, width, height};
    }
}

Box Receipt::layOnPage(const Image& image, int x, int y) {
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + image.width, pageWidth());
    const int bottom = std::min(y + image.height, pageHeight());
    if (left >= right || top >= bottom)
        return {};
    const bool whole = right - left == image.width && bottom - top == image.height;
    const Image part = whole ? image : image.crop(left - x, top - y, right - left, bottom - top);
    const Box box = onCanvas(left, top, right - left, bottom - top);
    burn(pageMode_.canvas, turned(part, pageMode_.direction), box.x, box.y);
    pageMode_.laid = true;
    pageMode_.lowest = std::max(pageMode_.lowest, pageMode_.area.y + pageMode_.area.height);
    return box;
}

void Receipt::pageLine(int rows, int tallest) {
    const int width = pageWidth();
    lineImage_.width = width;
    lineImage_.height = rows;
    lineImage_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows),
                             kPaper);
    drawLine(lineImage_, 0, tallest);
    if (line_.front().style.upsideDown)
        std::reverse(lineImage_.pixels.begin(), lineImage_.pixels.end());
    layOnPage(lineImage_, 0, pageMode_.y);
    reportLine(pageMode_.y, rows, tallest);
}

void Receipt::pagePicture(const Image& image, const char* what, std::size_t offset) {
    const int room = pageWidth() - image.width;
    const int justify = text_.justify;
    const int x = justify == 1 ? room / 2 : justify == 2 ? room : 0;
    const Box box = layOnPage(image, x, pageMode_.y);
    pageMode_.y += image.height;
    if (box.width * box.height < image.width * image.height)
        note(offset, "warning: " + std::string(what) +
                         " runs past the page mode area: cut off at its edge");
    if (box.width == 0)
        return;
    pageMode_.placements.push_back({what, box.x, box.y, box.width, box.height});
    ++blocks_;
}

void Receipt::holdLine() {
    if (!pageMode_.on || line_.empty())
        return;
    const int end = lineWidth_;
    const int tallest = tallestInLine();
    pageLine(std::max(text_.lineSpacing, tallest), tallest);
    line_.clear();
    bands_.clear();
    lineWidth_ = 0;
    moveTo(end);
}

// The page goes onto the paper from its top to the foot of the area in force, or of a lower one
// that something was laid in.
void Receipt::printPage(const char* why) {
    if (why)
        note(lastEnd_, why);
    const Image& canvas = pageMode_.canvas;
    const int rows = std::max(pageMode_.lowest, pageMode_.area.y + pageMode_.area.height);
    if (!roomFor(rows))
        return;
    const int top = page_.height;
    feed(rows);
    if (drawing())
        page_.paste(canvas, 0, top);
    pageMode_.laid = false;
    for (Placement p : pageMode_.placements) {
        p.y += top;
        placements_.push_back(std::move(p));
    }
    if (!layout_)
        return;
    const auto onPaper = [this, top](Box box) {
        box.page = pageNumber();
        box.y += top;
        return box;
    };
    for (const HeldReport& held : pageMode_.held) {
        switch (held.kind) {
        case HeldReport::Kind::Text: {
            LaidText run = held.text;
            run.bytes = held.bytes;
            run.text = held.characters;
            run.box = onPaper(run.box);
            layout_->text(run);
            break;
        }
        case HeldReport::Kind::Symbol: {
            LaidSymbol symbol = held.symbol;
            symbol.data = held.bytes;
            symbol.symbology = held.symbology;
            symbol.hri = held.hri;
            symbol.box = onPaper(symbol.box);
            layout_->symbol(symbol);
            break;
        }
        case HeldReport::Kind::Image: {
            LaidImage image = held.image;
            image.command = held.bytes;
            image.box = onPaper(image.box);
            const Box& b = image.box;
            image.bitsHash = drawing() ? imageBitsHash(page_, b.x, b.y, b.width, b.height) : 0;
            image.inkDots = drawing() ? inkDots(page_, b.x, b.y, b.width, b.height) : 0;
            layout_->image(image);
            break;
        }
        }
    }
}

void Receipt::leavePageMode() {
    const PageArea area = pageMode_.area;
    const int direction = pageMode_.direction;
    pageMode_ = PageMode{};
    // The area and the direction stay set for the next page.
    pageMode_.area = area;
    pageMode_.direction = direction;
    line_.clear();
    bands_.clear();
    lineWidth_ = 0;
}

} // namespace vq371::emu
