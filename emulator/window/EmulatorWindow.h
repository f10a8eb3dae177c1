// The emulator's window: the paper roll as jobs arrive, at a zoom, the simulated sensors as
// buttons, and lamps for the drawer pulse and the cutter.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "emulator/device/PrinterState.h"
#include "emulator/render/Receipt.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace vq371::emu {

class PaperRoll;

class EmulatorWindow : public QWidget {
    Q_OBJECT

public:
    // controls must outlive the window; paperDots is the roll's printable width.
    EmulatorWindow(Controls& controls, int paperDots, QWidget* parent = nullptr);
    ~EmulatorWindow() override;

    // An observer for one port's renderer, callable from that port's thread; the window must
    // outlive the renderer that calls it.
    PaperObserver& observerFor(const std::string& port);
    // Shows the sensors as the controls now have them (after a control line, say).
    void showState();

    // The side panel keeps this width whatever its texts say, so the paper keeps its room.
    static constexpr int kSidePanelWidth = 260;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PortFeed;

    void pageInProgress(int port, const QImage& page);
    void pageFinished(int port, const QImage& page, Cut cut);
    void jobEnded(int port);
    // The view's top on the newest job's start, while the operator has not scrolled away.
    void showNewestJob();
    void setZoom(double zoom);
    void drawerPulsed(const std::string& port, int pin, int milliseconds);
    void applyState();
    void applyDistances();
    static void light(QLabel* lamp, QTimer* timer);
    void updateCount();

    Controls& controls_;
    PaperRoll* roll_;
    QScrollArea* scroll_;
    QCheckBox* drawerOpen_;
    QCheckBox* lidOpen_;
    QComboBox* paper_;
    QCheckBox* feedPressed_;
    QSpinBox* paperOutAfter_;
    QSpinBox* lidOpenAfter_;
    QLabel* drawerLamp_;
    QLabel* cutLamp_;
    QLabel* count_;
    QLabel* zoomLevel_;
    QTimer* drawerDim_;
    QTimer* cutDim_;
    bool followNewest_ = true;
    bool scrolling_ = false; // the view moves on its own, not by the operator
    int pulses_ = 0;
    int cuts_ = 0;
    std::vector<std::unique_ptr<PortFeed>> feeds_;
};

} // namespace vq371::emu
