// Painting the roll at one dot a pixel, and keeping its size in step with what was printed.
#include "emulator/window/PaperRoll.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace vq371::emu {

QImage toQImage(const Image& image) {
    QImage out(image.width, image.height, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.row(y), static_cast<std::size_t>(image.width));
    return out;
}

PaperRoll::PaperRoll(int paperDots, QWidget* parent)
    : QWidget(parent), paperDots_(paperDots), size_(paperDots, 0) {
    setObjectName(QStringLiteral("roll"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void PaperRoll::setPageInProgress(int port, const QImage& page) {
    if (page.isNull() || page.height() == 0)
        inProgress_.erase(port);
    else
        inProgress_[port] = page;
    relayout();
}

void PaperRoll::finishPage(int port, const QImage& page) {
    inProgress_.erase(port);
    finished_.push_back(page);
    ++printed_;
    keptBytes_ += static_cast<std::size_t>(page.sizeInBytes());
    // The oldest pages leave the roll once it holds kMaxRollBytes: the window runs for days.
    while (finished_.size() > 1 && keptBytes_ > kMaxRollBytes) {
        keptBytes_ -= static_cast<std::size_t>(finished_.front().sizeInBytes());
        finished_.pop_front();
    }
    relayout();
}

void PaperRoll::clear() {
    finished_.clear();
    inProgress_.clear();
    printed_ = 0;
    keptBytes_ = 0;
    relayout();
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
    size_ = QSize(width, height);
    setFixedSize(size_);
    update();
}

QSize PaperRoll::sizeHint() const {
    return size_;
}

void PaperRoll::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    int y = 0;
    for (const QImage* page : sheets()) {
        const QRect area(0, y, page->width(), page->height());
        if (area.intersects(event->rect()))
            painter.drawImage(area.topLeft(), *page);
        y += page->height();
    }
}

} // namespace vq371::emu
