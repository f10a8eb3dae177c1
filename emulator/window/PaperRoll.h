// The paper roll: every page printed so far, stacked top to bottom, newest at the bottom.
#pragma once

#include <QImage>
#include <QWidget>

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

    int pagesFinished() const { return static_cast<int>(finished_.size()); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<const QImage*> sheets() const;
    void relayout();

    int paperDots_;
    std::vector<QImage> finished_;
    std::map<int, QImage> inProgress_;
    QSize size_;
};

} // namespace vq371::emu
