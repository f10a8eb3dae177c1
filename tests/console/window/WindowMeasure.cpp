// Start-up time and resident memory of the console's window, next to a bare Qt window.
// Usage: window_measure plain|form [presses]. VQ371_T0_NS holds CLOCK_REALTIME in nanoseconds
// taken just before the program was started; the time to the window's first paint is printed.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "channels/CupsSpooler.h"
#include "channels/PosixComPorts.h"
#include "console/window/Unit1.h"
#include "status/PosixSerialLink.h"

namespace {

// Finds the first line of /proc/self/status that begins with field, since rfind at position 0 is a
// prefix test. strtol then reads the number after the field name and skips the spaces before it;
// "VmRSS:   12345 kB" gives 12345. The result is -1 when the file cannot be read or no line
// matches.
long statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::char_traits<char>::length(field), nullptr, 10);
    return -1;
}

// Uses the wall clock since the epoch, so it can be compared with a CLOCK_REALTIME stamp taken by
// another process. For example, t0 1000000000 ns and now 1012500000 ns give 12.5 ms.
double msSince(long long t0Ns) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - t0Ns) / 1e6;
}

// Notes the time of the window's first paint and ends the start-up phase.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(long long t0Ns) : t0Ns_(t0Ns) {}
    double shownMs = -1;

protected:
    // A negative shownMs marks that no paint has been seen yet, so only the first paint is timed.
    // The quit is queued rather than called, so the paint completes before exec returns. The event
    // is passed on, so painting is not blocked.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && shownMs < 0) {
            shownMs = msSince(t0Ns_);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long long t0Ns_;
};

} // namespace

int main(int argc, char** argv) {
    const char* t0 = std::getenv("VQ371_T0_NS");
    const std::string mode = argc > 1 ? argv[1] : "";
    // Exits with 2 when the start stamp is missing or the mode is neither plain nor form.
    if (!t0 || (mode != "plain" && mode != "form")) {
        std::fputs("usage: VQ371_T0_NS=$(date +%s%N) window_measure plain|form [presses]\n",
                   stderr);
        return 2;
    }
    // atoi gives 0 for a missing or non-numeric count, and a count of 0 skips the pressing phase.
    const int presses = argc > 2 ? std::atoi(argv[2]) : 0;

    QApplication app(argc, argv);
    QApplication::setStyle(QLatin1String(TForm1::kStyle));
    vq371::PosixComPorts ports;
    vq371::CupsSpooler spooler;
    vq371::PosixSerialLinks serial;
    std::unique_ptr<QWidget> window;
    TForm1* form = nullptr;
    if (mode == "form") {
        window = std::make_unique<TForm1>(ports, spooler, serial);
        form = static_cast<TForm1*>(window.get());
    } else {
        window = std::make_unique<QWidget>();
        // The bare window gets the form's starting size of 921 by 226, so both are painted over
        // the same area.
        window->resize(921, 226);
    }
    // The filter must be in place before show, or the first paint could be missed.
    FirstPaint firstPaint(std::atoll(t0));
    window->installEventFilter(&firstPaint);
    window->show();
    QApplication::exec();
    // The resident size is read right after the first paint and before any press.
    std::printf("%s shown_ms=%.1f rss_kb=%ld\n", mode.c_str(), firstPaint.shownMs,
                statusField("VmRSS:"));

    if (form && presses > 0) {
        // The printer runs in its own process, so that its records stay out of our memory.
        const char* port = std::getenv("VQ371_MEASURE_PORT");
        if (!port) {
            std::fprintf(stderr, "VQ371_MEASURE_PORT names no printer port\n");
            return 2;
        }
        int boxes = 0;
        // Counting boxes instead of showing them keeps a modal box from halting the pressing loop.
        form->setBoxPresenter([&boxes](QMessageBox&) { ++boxes; });
        form->findChild<QComboBox*>(QStringLiteral("cbbDriver"))
            ->setEditText(QString::fromUtf8(port));
        form->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->click(); // panel shown
        const QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < presses; ++i) {
            // Cycles through the form's push buttons in findChildren order. For example, with 20
            // buttons, press 21 hits the first button again.
            buttons[i % buttons.size()]->click();
            // Lets the click's events run first; if a job started, the loop then blocks for events
            // until the form is no longer busy.
            QApplication::processEvents();
            while (form->busy())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // VmHWM is the peak resident size, so it shows the high mark reached during the presses as
        // well as the current VmRSS.
        std::printf("form presses=%d buttons=%lld seconds=%.1f messages=%d rss_kb=%ld "
                    "hwm_kb=%ld\n",
                    presses, static_cast<long long>(buttons.size()), seconds, boxes,
                    statusField("VmRSS:"), statusField("VmHWM:"));
    }
    return 0;
}
