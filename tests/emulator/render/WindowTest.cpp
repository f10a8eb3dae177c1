// The emulator's window, offscreen: the roll grows as a port's thread prints, newest at the
// bottom; the sensor buttons change what the console's "Ler Status" reads on a real pty; the
// drawer and cut lamps light up.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ButtonCases.h"
#include "RenderSupport.h"
#include "channels/PosixComPorts.h"
#include "console/Console.h"
#include "emulator/device/Session.h"
#include "emulator/doubles/Recorder.h"
#include "emulator/ports/PtyPort.h"
#include "emulator/window/EmulatorWindow.h"
#include "emulator/window/PaperRoll.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/FakeOperator.h"

namespace vq371::test {
namespace {

using emu::EmulatorWindow;
using emu::PaperRoll;

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() {
        window.show();
        roll = window.findChild<PaperRoll*>("roll");
        view = window.findChild<QScrollArea*>("rollView");
    }

    // Feeds and ends a job on a thread of its own, as a port does.
    static void print(emu::JobRenderer& renderer, const std::string& bytes, bool endJob = true) {
        std::thread port([&] {
            renderer.feed(bytes);
            if (endJob)
                renderer.endJob();
        });
        port.join();
    }

    emu::Controls controls{{}, {}};
    EmulatorWindow window{controls, emu::kPaper80Dots};
    PaperRoll* roll = nullptr;
    QScrollArea* view = nullptr;
};

// The rows of the roll as painted.
QImage painted(QWidget* roll) {
    return roll->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
}

bool sameRows(const QImage& shown, int top, const emu::Image& page) {
    for (int y = 0; y < page.height; ++y)
        if (std::memcmp(shown.constScanLine(top + y), page.row(y),
                        static_cast<std::size_t>(page.width)) != 0)
            return false;
    return true;
}

TEST_F(WindowFixture, RollGrowsAsAJobArrivesAndKeepsTheNewestPageAtTheBottom) {
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(view, nullptr);
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("/tmp/vq371"));
    const std::string normal = comStream("Normal");
    const std::size_t half = normal.find("Exemplo");

    print(renderer, normal.substr(0, half), false); // two lines so far, the job still open
    ASSERT_TRUE(waitFor([&] { return roll->height() == 60; })) << roll->height();
    print(renderer, normal.substr(half));
    const emu::Image first = renderJob(normal).pages.at(0).image;
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 1; }));
    EXPECT_EQ(roll->height(), first.height);

    const std::string sat = comStream("SAT");
    print(renderer, sat);
    const emu::Image second = renderJob(sat).pages.at(0).image;
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 2; }));
    ASSERT_EQ(roll->height(), first.height + second.height);
    const QImage shown = painted(roll);
    EXPECT_TRUE(sameRows(shown, 0, first));
    EXPECT_TRUE(sameRows(shown, first.height, second));
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();
    EXPECT_EQ(window.findChild<QLabel*>("pageCount")->text(), "2 pages on the roll");
}

TEST_F(WindowFixture, ClearingEmptiesTheRollUntilThePaperMovesAgain) {
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("pty"));
    print(renderer, comStream("Normal"));
    print(renderer, "still printing\n", false);
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 1 && roll->height() > 30; }));
    QTest::mouseClick(window.findChild<QPushButton*>("clearRoll"), Qt::LeftButton);
    EXPECT_EQ(roll->pagesFinished(), 0);
    EXPECT_EQ(roll->height(), 0);
    EXPECT_EQ(window.findChild<QLabel*>("pageCount")->text(), "0 pages on the roll");
    print(renderer, "more\n", false); // the page in progress shows again, whole
    EXPECT_TRUE(waitFor([&] { return roll->height() == 60; })) << roll->height();
}

TEST_F(WindowFixture, ScrolledUpTheViewStaysWhereTheOperatorPutIt) {
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("pty"));
    const std::string sat = comStream("SAT");
    print(renderer, sat);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    bar->setValue(0);
    const int before = roll->height();
    print(renderer, sat);
    ASSERT_TRUE(waitFor([&] { return roll->height() > before; }));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    bar->setValue(bar->maximum()); // back at the bottom, it follows again
    print(renderer, sat);
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 3; }));
    EXPECT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }));
}

TEST_F(WindowFixture, LampsShowTheDrawerPulseAndEveryCut) {
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("/tmp/vq371"));
    auto* drawer = window.findChild<QLabel*>("drawerLamp");
    auto* cut = window.findChild<QLabel*>("cutLamp");
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(cut, nullptr);
    const QString dim = drawer->styleSheet();

    print(renderer, comStream("Abrir Gaveta"));
    ASSERT_TRUE(waitFor([&] { return drawer->text().contains("pin 2, 400 ms"); }))
        << drawer->text().toStdString();
    EXPECT_EQ(drawer->text(), "Drawer pulse 1 on /tmp/vq371: pin 2, 400 ms");
    EXPECT_NE(drawer->styleSheet(), dim);
    EXPECT_EQ(cut->text(), "No cut yet");

    print(renderer, comStream("Cortar Papel") + "\x1bi");
    ASSERT_TRUE(waitFor([&] { return cut->text() == "Cut 2: full cut"; }))
        << cut->text().toStdString();
    EXPECT_TRUE(waitFor([&] { return drawer->styleSheet() == dim; })); // the lamp goes out
}

// The sensors ------------------------------------------------------------------------------------

class NoSpooler : public Spooler {
public:
    std::vector<Text16> printerNames() override { return {}; }
    std::unique_ptr<PrinterConnection> openPrinter(const Text16&) override { return nullptr; }
};

struct Sensor {
    const char* name;
    std::function<void(EmulatorWindow&)> press;
    StatusLabel label;
    const char16_t* reads;
};

class Sensors : public WindowFixture, public ::testing::WithParamInterface<Sensor> {};

// The console reads the printer on a real pty, served by the session the window's buttons set.
TEST_P(Sensors, ConsoleStatusReadingSeesTheButton) {
    const Sensor& s = GetParam();
    emu::Recorder recorder;
    emu::Session session(controls, recorder, {&recorder.transcriber()});
    emu::PtyPort port(session, controls);
    FakeOperator op;
    op.port = fromUtf8(port.devicePath());
    PosixComPorts ports;
    NoSpooler spooler;
    PosixSerialLinks links;
    Console console(op, ports, spooler, links);
    console.FormCreate();

    s.press(window);
    console.btStatusClick();
    EXPECT_EQ(toUtf8(op.labels[s.label]), toUtf8(s.reads));

    // And back: the sensor reads as it did before the press.
    window.findChild<QComboBox*>("paper")->setCurrentIndex(0);
    for (const char* box : {"drawerOpen", "lidOpen", "feedPressed"})
        window.findChild<QCheckBox*>(box)->setChecked(false);
    console.btStatusClick();
    EXPECT_EQ(toUtf8(op.labels[StatusLabel::Pulso]), "Fechada/Sem");
    EXPECT_EQ(toUtf8(op.labels[StatusLabel::Feed]), "OFF");
    EXPECT_EQ(toUtf8(op.labels[StatusLabel::Tampa]), "Fechada");
    EXPECT_EQ(toUtf8(op.labels[StatusLabel::Papel]), "Com Papel");
}

// On the box itself: the widget is as wide as its column, its caption may end before the middle.
void click(EmulatorWindow& w, const char* name) {
    auto* box = w.findChild<QCheckBox*>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

const Sensor kSensors[] = {
    {"DrawerOpen", [](EmulatorWindow& w) { click(w, "drawerOpen"); }, StatusLabel::Pulso,
     u"Aberta"},
    {"LidOpen", [](EmulatorWindow& w) { click(w, "lidOpen"); }, StatusLabel::Tampa, u"Aberta"},
    {"FeedHeld", [](EmulatorWindow& w) { click(w, "feedPressed"); }, StatusLabel::Feed, u"ON"},
    {"PaperOut", [](EmulatorWindow& w) { w.findChild<QComboBox*>("paper")->setCurrentIndex(2); },
     StatusLabel::Papel, u"Sem Papel"},
};

INSTANTIATE_TEST_SUITE_P(Buttons, Sensors, ::testing::ValuesIn(kSensors),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowFixture, ButtonsFollowTheStateSetElsewhere) {
    controls.setState(
        {.drawerOpen = true, .lidOpen = false, .paper = emu::Paper::NearEnd, .feedPressed = true});
    window.showState();
    EXPECT_TRUE(window.findChild<QCheckBox*>("drawerOpen")->isChecked());
    EXPECT_FALSE(window.findChild<QCheckBox*>("lidOpen")->isChecked());
    EXPECT_EQ(window.findChild<QComboBox*>("paper")->currentIndex(), 1);
    EXPECT_TRUE(window.findChild<QCheckBox*>("feedPressed")->isChecked());
}

// The distances after which the paper runs out or the lid opens: typed in the window, they set
// the faults; once one strikes, the window shows the sensor changed and the distance gone.
TEST_F(WindowFixture, DistancesSetTheFaultsAndShowWhenOneStruck) {
    auto* paperOut = window.findChild<QSpinBox*>("paperOutAfter");
    auto* lidOpen = window.findChild<QSpinBox*>("lidOpenAfter");
    paperOut->setValue(50);
    Q_EMIT paperOut->editingFinished();
    lidOpen->setValue(120);
    Q_EMIT lidOpen->editingFinished();
    EXPECT_EQ(controls.faults().paperOutAfterMm, 50);
    EXPECT_EQ(controls.faults().lidOpenAfterMm, 120);

    EXPECT_FALSE(controls.paperFed(50 * emu::kDotsPerMm)); // as a port's session reports it
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("pty"));
    print(renderer, "fed\n", false);
    EXPECT_TRUE(
        waitFor([&] { return window.findChild<QComboBox*>("paper")->currentIndex() == 2; }));
    EXPECT_EQ(paperOut->value(), 0);
    EXPECT_EQ(paperOut->text(), paperOut->specialValueText());
    EXPECT_EQ(lidOpen->value(), 120);
}

} // namespace
} // namespace vq371::test

// Qt's application object lives as long as the tests; the window is never put on a screen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
