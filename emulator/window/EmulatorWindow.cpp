// Layout of the emulator's window, and the hand-over of paper from the ports' threads.
#include "emulator/window/EmulatorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include <algorithm>

#include "emulator/window/PaperRoll.h"

namespace vq371::emu {

namespace {

constexpr int kLampMs = 1500;
constexpr double kZoomStep = 1.25;
const QString kLit = QStringLiteral("background: #f5c518; padding: 4px;");
const QString kDim = QStringLiteral("padding: 4px;");

QLabel* lamp(const QString& name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setStyleSheet(kDim);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

QCheckBox* toggle(const QString& name, const QString& text) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

// A distance of paper in mm after which something happens; 0 shows "never".
QSpinBox* distance(const QString& name, const QString& prefix) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, 100000);
    box->setPrefix(prefix);
    box->setSuffix(QStringLiteral(" mm"));
    box->setSpecialValueText(prefix + EmulatorWindow::tr("never"));
    return box;
}

} // namespace

// Runs on a port's thread: copies what the renderer lends and queues it for the window's
// thread. Qt drops what is still queued if the window goes first.
class EmulatorWindow::PortFeed : public PaperObserver {
public:
    PortFeed(EmulatorWindow* window, int id, std::string port)
        : window_(window), id_(id), port_(std::move(port)) {}

    void paperFed(const Image& page) override {
        QMetaObject::invokeMethod(
            window_, [w = window_, id = id_, img = toQImage(page)] { w->pageInProgress(id, img); },
            Qt::QueuedConnection);
    }
    void pageFinished(const Page& page) override {
        QMetaObject::invokeMethod(
            window_,
            [w = window_, id = id_, img = toQImage(page.image), cut = page.cut] {
                w->pageFinished(id, img, cut);
            },
            Qt::QueuedConnection);
    }
    void jobEnded() override {
        QMetaObject::invokeMethod(
            window_, [w = window_, id = id_] { w->jobEnded(id); }, Qt::QueuedConnection);
    }
    void drawerPulsed(int pin, int milliseconds) override {
        QMetaObject::invokeMethod(
            window_,
            [w = window_, port = port_, pin, milliseconds] {
                w->drawerPulsed(port, pin, milliseconds);
            },
            Qt::QueuedConnection);
    }

private:
    EmulatorWindow* window_;
    int id_;
    std::string port_;
};

EmulatorWindow::EmulatorWindow(Controls& controls, int paperDots, QWidget* parent)
    : QWidget(parent), controls_(controls), roll_(new PaperRoll(paperDots)),
      scroll_(new QScrollArea), drawerOpen_(toggle("drawerOpen", tr("Drawer open"))),
      lidOpen_(toggle("lidOpen", tr("Lid open"))), paper_(new QComboBox),
      feedPressed_(toggle("feedPressed", tr("Feed button held down"))),
      paperOutAfter_(distance("paperOutAfter", tr("Paper runs out after "))),
      lidOpenAfter_(distance("lidOpenAfter", tr("Lid opens after "))),
      drawerLamp_(lamp("drawerLamp", tr("No drawer pulse yet"))),
      cutLamp_(lamp("cutLamp", tr("No cut yet"))), count_(new QLabel), zoomLevel_(new QLabel),
      drawerDim_(new QTimer(this)), cutDim_(new QTimer(this)) {
    setWindowTitle(tr("Virtual VQ-371"));
    count_->setObjectName(QStringLiteral("pageCount"));

    scroll_->setObjectName(QStringLiteral("rollView"));
    scroll_->setWidget(roll_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setMinimumWidth(paperDots + 2 * scroll_->frameWidth() +
                             scroll_->verticalScrollBar()->sizeHint().width());
    // The newest job's start stays in view, unless the operator scrolled elsewhere to read;
    // scrolling back to it or to the very bottom follows the newest job again.
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!scrolling_)
            followNewest_ = value == bar->maximum() || value == roll_->newestJobTop();
    });
    connect(bar, &QScrollBar::rangeChanged, this, &EmulatorWindow::showNewestJob);
    scroll_->viewport()->installEventFilter(this);

    paper_->setObjectName(QStringLiteral("paper"));
    paper_->addItems({tr("Paper loaded"), tr("Paper near its end"), tr("Paper out")});

    auto* sensors = new QGroupBox(tr("Sensors (read by DLE EOT)"));
    auto* sensorLayout = new QVBoxLayout(sensors);
    for (QWidget* w : std::initializer_list<QWidget*>{drawerOpen_, lidOpen_, paper_, feedPressed_,
                                                      paperOutAfter_, lidOpenAfter_})
        sensorLayout->addWidget(w);

    auto* events = new QGroupBox(tr("Drawer and cutter"));
    auto* eventLayout = new QVBoxLayout(events);
    eventLayout->addWidget(drawerLamp_);
    eventLayout->addWidget(cutLamp_);

    auto* clear = new QPushButton(tr("Clear the roll"));
    clear->setObjectName(QStringLiteral("clearRoll"));
    connect(clear, &QPushButton::clicked, this, [this] {
        roll_->clear();
        updateCount();
    });

    zoomLevel_->setObjectName(QStringLiteral("zoomLevel"));
    auto* zoomIn = button(QStringLiteral("zoomIn"), tr("Zoom in"));
    auto* zoomOut = button(QStringLiteral("zoomOut"), tr("Zoom out"));
    auto* fitWidth = button(QStringLiteral("fitWidth"), tr("Fit width"));
    auto* fitPage = button(QStringLiteral("fitPage"), tr("Whole page"));
    zoomIn->setToolTip(tr("Ctrl++ or Ctrl+wheel"));
    zoomOut->setToolTip(tr("Ctrl+- or Ctrl+wheel"));
    connect(zoomIn, &QPushButton::clicked, this, [this] { setZoom(roll_->zoom() * kZoomStep); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { setZoom(roll_->zoom() / kZoomStep); });
    connect(fitWidth, &QPushButton::clicked, this,
            [this] { setZoom(double(scroll_->viewport()->width()) / roll_->paperWidthDots()); });
    connect(fitPage, &QPushButton::clicked, this, [this] {
        if (const int page = roll_->newestPageDots(); page > 0)
            setZoom(double(scroll_->viewport()->height()) / page);
    });
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence("Ctrl+=")})
        connect(new QShortcut(keys, this), &QShortcut::activated, zoomIn, &QPushButton::click);
    connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, zoomOut,
            &QPushButton::click);
    auto* zoom = new QGroupBox(tr("Zoom"));
    auto* zoomLayout = new QGridLayout(zoom);
    zoomLayout->addWidget(zoomOut, 0, 0);
    zoomLayout->addWidget(zoomLevel_, 0, 1, Qt::AlignCenter);
    zoomLayout->addWidget(zoomIn, 0, 2);
    zoomLayout->addWidget(fitWidth, 1, 0, 1, 3);
    zoomLayout->addWidget(fitPage, 2, 0, 1, 3);

    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("sidePanel"));
    side->setFixedWidth(kSidePanelWidth);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(sensors);
    sideLayout->addWidget(events);
    sideLayout->addWidget(zoom);
    sideLayout->addWidget(count_);
    sideLayout->addWidget(clear);
    sideLayout->addStretch();
    count_->setWordWrap(true);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scroll_, 1);
    layout->addWidget(side);

    for (QCheckBox* box : {drawerOpen_, lidOpen_, feedPressed_})
        connect(box, &QCheckBox::toggled, this, &EmulatorWindow::applyState);
    connect(paper_, &QComboBox::currentIndexChanged, this, &EmulatorWindow::applyState);
    for (QSpinBox* box : {paperOutAfter_, lidOpenAfter_})
        connect(box, &QSpinBox::editingFinished, this, &EmulatorWindow::applyDistances);

    for (auto [timer, label] : {std::pair{drawerDim_, drawerLamp_}, std::pair{cutDim_, cutLamp_}}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, label, [label = label] { label->setStyleSheet(kDim); });
    }
    showState();
    updateCount();
    setZoom(1.0);
    resize(paperDots + kSidePanelWidth + 60, 800);
}

EmulatorWindow::~EmulatorWindow() = default;

PaperObserver& EmulatorWindow::observerFor(const std::string& port) {
    feeds_.push_back(std::make_unique<PortFeed>(this, static_cast<int>(feeds_.size()), port));
    return *feeds_.back();
}

void EmulatorWindow::showState() {
    const PrinterState s = controls_.state();
    const QSignalBlocker b1(drawerOpen_), b2(lidOpen_), b3(paper_), b4(feedPressed_);
    drawerOpen_->setChecked(s.drawerOpen);
    lidOpen_->setChecked(s.lidOpen);
    paper_->setCurrentIndex(static_cast<int>(s.paper));
    feedPressed_->setChecked(s.feedPressed);
    // The distance being typed is left alone.
    const Faults f = controls_.faults();
    for (auto [box, mm] : {std::pair{paperOutAfter_, f.paperOutAfterMm},
                           std::pair{lidOpenAfter_, f.lidOpenAfterMm}}) {
        const QSignalBlocker blocker(box);
        if (!box->hasFocus())
            box->setValue(std::max(mm, 0));
    }
}

void EmulatorWindow::applyDistances() {
    Faults f = controls_.faults();
    const auto mm = [](const QSpinBox* box) { return box->value() > 0 ? box->value() : -1; };
    f.paperOutAfterMm = mm(paperOutAfter_);
    f.lidOpenAfterMm = mm(lidOpenAfter_);
    controls_.setFaults(f);
}

void EmulatorWindow::applyState() {
    PrinterState s = controls_.state();
    s.drawerOpen = drawerOpen_->isChecked();
    s.lidOpen = lidOpen_->isChecked();
    s.paper = static_cast<Paper>(paper_->currentIndex());
    s.feedPressed = feedPressed_->isChecked();
    controls_.setState(s);
}

void EmulatorWindow::pageInProgress(int port, const QImage& page) {
    roll_->setPageInProgress(port, page);
    showState(); // the paper may have run out, or the lid opened, as it was fed
}

void EmulatorWindow::pageFinished(int port, const QImage& page, Cut cut) {
    roll_->finishPage(port, page, cut != Cut::None);
    updateCount();
    if (cut == Cut::None)
        return;
    ++cuts_;
    cutLamp_->setText(
        tr("Cut %1: %2").arg(cuts_).arg(cut == Cut::Full ? tr("full cut") : tr("partial cut")));
    light(cutLamp_, cutDim_);
}

void EmulatorWindow::jobEnded(int port) {
    roll_->endJob(port);
    showNewestJob();
}

void EmulatorWindow::showNewestJob() {
    if (!followNewest_)
        return;
    const QScopedValueRollback ownMove(scrolling_, true);
    scroll_->verticalScrollBar()->setValue(roll_->newestJobTop());
}

void EmulatorWindow::setZoom(double zoom) {
    // The row at the view's top stays there, unless the view follows the newest job.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const double before = roll_->zoom();
    const double row = bar->value() / before;
    {
        const QScopedValueRollback ownMove(scrolling_, true);
        roll_->setZoom(zoom);
        if (!followNewest_)
            bar->setValue(static_cast<int>(std::lround(row * roll_->zoom())));
    }
    showNewestJob();
    zoomLevel_->setText(QStringLiteral("%1%").arg(std::lround(roll_->zoom() * 100)));
}

bool EmulatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (const int steps = wheel->angleDelta().y(); steps != 0)
                setZoom(roll_->zoom() * std::pow(kZoomStep, steps / 120.0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmulatorWindow::drawerPulsed(const std::string& port, int pin, int milliseconds) {
    ++pulses_;
    drawerLamp_->setText(tr("Drawer pulse %1 on %2: pin %3, %4 ms")
                             .arg(pulses_)
                             .arg(QString::fromStdString(port))
                             .arg(pin)
                             .arg(milliseconds));
    light(drawerLamp_, drawerDim_);
}

void EmulatorWindow::light(QLabel* lamp, QTimer* timer) {
    lamp->setStyleSheet(kLit);
    timer->start(kLampMs);
}

void EmulatorWindow::updateCount() {
    const int pages = roll_->pagesCut();
    count_->setText(pages == 1 ? tr("1 page on the roll") : tr("%1 pages on the roll").arg(pages));
}

} // namespace vq371::emu
