// The longest stall of the window's event loop while a job waits on a slow printer: the coupon
// on a line paced as a 9600-baud printer paces it with XOFF and XON (still printing 2 KB of an
// earlier receipt when the press comes), and a status reading against a printer that never
// answers. For comparison, the same work run on the window's own thread.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "channels/CupsSpooler.h"
#include "channels/Interrupt.h"
#include "channels/PosixComPorts.h"
#include "console/window/Unit1.h"
#include "status/PosixSerialLink.h"
#include "support/HeldLine.h"
#include "support/Pty.h"

namespace {

using namespace vq371;
using namespace vq371::test;

// Fires every millisecond; the longest gap between two firings is the longest stall.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.nsecsElapsed());
            clock_.restart();
        });
        clock_.start();
        timer_.start(1);
    }
    double longestMs() const { return double(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

struct Window {
    Interrupt interrupt;
    PosixComPorts ports{interrupt};
    CupsSpooler spooler;
    PosixSerialLinks serial{interrupt};
    TForm1 form{ports, spooler, serial, &interrupt};

    explicit Window(const std::string& port) {
        form.setBoxPresenter([](QMessageBox&) {});
        form.findChild<QComboBox*>(QStringLiteral("cbbDriver"))
            ->setEditText(QString::fromStdString(port));
        form.show();
    }

    // Presses the button and runs the event loop until its job has finished.
    void press(const char* button) {
        QSignalSpy finished(&form, &TForm1::jobFinished);
        form.findChild<QPushButton*>(QLatin1String(button))->click();
        if (form.busy() && finished.isEmpty())
            finished.wait(120000);
    }
};

constexpr std::size_t kEarlierReceipt = 2048;

void report(benchmark::State& state, double longestMs) {
    state.counters["longest_stall_ms"] = longestMs;
}

void BM_CouponOn9600BaudLine(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        PtyPair pty;
        Window window(pty.slavePath());
        PacedPrinter printer(pty, 9600, 64, kEarlierReceipt);
        StallMeter meter;
        QElapsedTimer job;
        job.start();
        window.press("Button2");
        state.counters["job_ms"] = double(job.elapsed());
        longest = std::max(longest, meter.longestMs());
        state.counters["bytes"] = double(printer.stop().size());
        state.counters["releases"] = printer.releases();
    }
    report(state, longest);
}

void BM_StatusReadingAgainstSilentPrinter(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        PtyPair pty; // never answers; its buffers take the first job and the queries
        Window window(pty.slavePath());
        StallMeter meter;
        window.press("btStatus");
        longest = std::max(longest, meter.longestMs());
    }
    report(state, longest);
}

// The same coupon run on the window's own thread, as a press did before: the loop is stalled
// for the whole job.
void BM_CouponOn9600BaudLineOnWindowThread(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        PtyPair pty;
        Window window(pty.slavePath());
        PacedPrinter printer(pty, 9600, 64, kEarlierReceipt);
        QElapsedTimer clock;
        clock.start();
        window.form.console().Button2Click();
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
    }
    report(state, longest);
}

void BM_StatusReadingOnWindowThread(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        PtyPair pty;
        Window window(pty.slavePath());
        QElapsedTimer clock;
        clock.start();
        window.form.console().btStatusClick();
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
    }
    report(state, longest);
}

BENCHMARK(BM_CouponOn9600BaudLine)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusReadingAgainstSilentPrinter)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CouponOn9600BaudLineOnWindowThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusReadingOnWindowThread)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The window needs no display to be measured.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setStyle(QLatin1String(TForm1::kStyle));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
