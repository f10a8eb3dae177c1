// The paper roll: the pages printed (the newest, up to a memory bound), stacked top to bottom,
// newest at the bottom, drawn at a zoom.
#pragma once

#include <QImage>
#include <QWidget>

#include <deque>
#include <map>
#include <set>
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
    void finishPage(int port, const QImage& page, bool cutOff);
    // The port's job is over: its paper in progress (blank feed after a cut) leaves the roll.
    void endJob(int port);
    void clear();

    // Pages finished since the roll was last cleared, shown or not; pagesCut() counts only
    // those the cutter cut off.
    int pagesFinished() const { return printed_; }
    int pagesCut() const { return cut_; }
    // The roll shows the newest pages up to this many bytes of them.
    static constexpr std::size_t kMaxRollBytes = 64u << 20;

    // Pixels a dot: 1 draws the paper at the printer's resolution.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    static constexpr double kMinZoom = 0.1, kMaxZoom = 4.0;
    // Where the newest job's paper starts, in pixels at the zoom.
    int newestJobTop() const;
    // In dots: the paper's width, and the newest page's height (the page in progress while
    // none is finished).
    int paperWidthDots() const { return dotsSize_.width(); }
    int newestPageDots() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<const QImage*> sheets() const;
    void startJob(int port);
    void relayout();

    int paperDots_;
    std::deque<QImage> finished_;
    std::size_t serial_ = 0;    // pages ever finished: the serial number of the next one
    std::size_t newestJob_ = 0; // the serial number of the newest job's first page
    std::set<int> inJob_;       // ports printing a job
    int printed_ = 0;
    int cut_ = 0;
    std::size_t keptBytes_ = 0; // of finished_
    std::map<int, QImage> inProgress_;
    QSize dotsSize_;
    double zoom_ = 1.0;
};

} // namespace vq371::emu
