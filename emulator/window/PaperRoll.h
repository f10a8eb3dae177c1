// The paper roll: the pages printed (the newest, up to a memory bound), stacked top to bottom,
// newest at the bottom.
#pragma once

#include <QImage>
#include <QWidget>

#include <deque>
#include <map>
#include <vector>

#include "emulator/render/Image.h"

namespace vq371::emu {

// Grey dots as a QImage of their own (the renderer's buffer is not kept).
QImage toQImage(const Image& image);

class PaperRoll : public QWidget {
    Q_OBJECT

public:
    explicit PaperRoll(int paperDots, QWidget* parent = nullptr);

    // Each port prints on its own page in progress; a finished page joins the roll above them.
    void setPageInProgress(int port, const QImage& page);
    void finishPage(int port, const QImage& page);
    void clear();

    // Pages finished since the roll was last cleared, shown or not.
    int pagesFinished() const { return printed_; }
    // The roll shows the newest pages up to this many bytes of them.
    static constexpr std::size_t kMaxRollBytes = 64u << 20;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<const QImage*> sheets() const;
    void relayout();

    int paperDots_;
    std::deque<QImage> finished_;
    int printed_ = 0;
    std::size_t keptBytes_ = 0; // of finished_
    std::map<int, QImage> inProgress_;
    QSize size_;
};

} // namespace vq371::emu
