// Painting the roll at a zoom, and keeping its size in step with what was printed.
#include "emulator/window/PaperRoll.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vq371::emu {

QImage toQImage(const Image& image) {
    QImage out(image.width, image.height, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.row(y), static_cast<std::size_t>(image.width));
    return out;
}

PaperRoll::PaperRoll(int paperDots, QWidget* parent)
    : QWidget(parent), paperDots_(paperDots), dotsSize_(paperDots, 0) {
    setObjectName(QStringLiteral("roll"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void PaperRoll::startJob(int port) {
    if (inJob_.insert(port).second)
        newestJob_ = serial_;
}

void PaperRoll::setPageInProgress(int port, const QImage& page) {
    startJob(port);
    if (page.isNull() || page.height() == 0)
        inProgress_.erase(port);
    else
        inProgress_[port] = page;
    relayout();
}

void PaperRoll::finishPage(int port, const QImage& page, bool cutOff) {
    startJob(port);
    inProgress_.erase(port);
    finished_.push_back(page);
    ++serial_;
    ++printed_;
    cut_ += cutOff ? 1 : 0;
    keptBytes_ += static_cast<std::size_t>(page.sizeInBytes());
    // The oldest pages leave the roll once it holds kMaxRollBytes: the window runs for days.
    while (finished_.size() > 1 && keptBytes_ > kMaxRollBytes) {
        keptBytes_ -= static_cast<std::size_t>(finished_.front().sizeInBytes());
        finished_.pop_front();
    }
    relayout();
}

void PaperRoll::endJob(int port) {
    inJob_.erase(port);
    inProgress_.erase(port);
    relayout();
}

void PaperRoll::clear() {
    finished_.clear();
    inProgress_.clear();
    printed_ = 0;
    cut_ = 0;
    keptBytes_ = 0;
    relayout();
}

void PaperRoll::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    relayout();
}

int PaperRoll::newestJobTop() const {
    const std::size_t firstKept = serial_ - finished_.size();
    const std::size_t above = newestJob_ > firstKept ? newestJob_ - firstKept : 0;
    int dots = 0;
    for (std::size_t i = 0; i < above && i < finished_.size(); ++i)
        dots += finished_[i].height();
    return static_cast<int>(std::floor(dots * zoom_));
}

int PaperRoll::newestPageDots() const {
    if (!finished_.empty())
        return finished_.back().height();
    int tallest = 0;
    for (const auto& [port, page] : inProgress_)
        tallest = std::max(tallest, page.height());
    return tallest;
}

std::vector<const QImage*> PaperRoll::sheets() const {
    std::vector<const QImage*> all;
    for (const QImage& page : finished_)
        all.push_back(&page);
    for (const auto& [port, page] : inProgress_)
        all.push_back(&page);
    return all;
}

void PaperRoll::relayout() {
    int width = paperDots_, height = 0;
    for (const QImage* page : sheets()) {
        width = std::max(width, page->width());
        height += page->height();
    }
    dotsSize_ = QSize(width, height);
    setFixedSize(sizeHint());
    update();
}

QSize PaperRoll::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(dotsSize_.width() * zoom_)),
                 static_cast<int>(std::ceil(dotsSize_.height() * zoom_)));
}

void PaperRoll::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    // Shrunk paper stays readable when dots are blended rather than dropped.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
    painter.scale(zoom_, zoom_);
    const QRectF exposed(event->rect().x() / zoom_, event->rect().y() / zoom_,
                         event->rect().width() / zoom_, event->rect().height() / zoom_);
    int y = 0;
    for (const QImage* page : sheets()) {
        const QRect area(0, y, page->width(), page->height());
        if (exposed.intersects(area))
            painter.drawImage(area.topLeft(), *page);
        y += page->height();
    }
}

} // namespace vq371::emu
