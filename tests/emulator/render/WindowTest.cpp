// The emulator's window, offscreen: the roll grows as a port's thread prints, newest at the
// bottom, with the view on the newest job's top; zoom; the sensor buttons change what the
// console's "Ler Status" reads on a real pty; the drawer and cut lamps light up; the texts in
// the desktop's language.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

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
#include "emulator/window/Translations.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/FakeOperator.h"
#include "support/Spoolers.h"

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
    EXPECT_EQ(window.findChild<QLabel*>("pageCount")->text(), "0 pages on the roll"); // no cut
}

// A receipt longer than the window, ending in a cut.
std::string longReceipt(const char* title) {
    std::string bytes = std::string(title) + "\n";
    for (int line = 1; line <= 80; ++line)
        bytes += "line " + std::to_string(line) + "\n";
    return bytes + "\n\n\x1bm\r\n";
}

TEST_F(WindowFixture, AfterALongJobTheViewShowsItsTopAndCountsOnlyCutPages) {
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("pty"));
    print(renderer, "a job without a cut\n");
    const std::string first = longReceipt("FIRST"), second = longReceipt("SECOND");
    print(renderer, first);
    const int firstTop = renderJob("a job without a cut\n").pages.at(0).image.height;
    const emu::Image firstPage = renderJob(first).pages.at(0).image;
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 2; }));
    ASSERT_GT(firstPage.height, view->viewport()->height());
    EXPECT_TRUE(waitFor([&] { return bar->value() == firstTop; })) << bar->value();

    print(renderer, second);
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 3; }));
    EXPECT_TRUE(waitFor([&] { return bar->value() == firstTop + firstPage.height; }))
        << bar->value() << " of " << bar->maximum();
    // What the view shows first is the second receipt's first rows.
    const emu::Image secondPage = renderJob(second).pages.at(0).image;
    EXPECT_TRUE(sameRows(painted(roll), bar->value(), secondPage.crop(0, 0, secondPage.width, 30)));
    // The CR LF after each cut made no page; the job without a cut is no page of the count.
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
    const std::string receipt = longReceipt("R");
    const int height = renderJob(receipt).pages.at(0).image.height;
    print(renderer, receipt);
    print(renderer, receipt);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->value() == height; }));
    bar->setValue(100); // the operator reads the first receipt
    print(renderer, receipt);
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 3; }));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 100);

    bar->setValue(bar->maximum()); // at the bottom, the view follows the newest job again
    print(renderer, receipt);
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 4; }));
    EXPECT_TRUE(waitFor([&] { return bar->value() == 3 * height; })) << bar->value();
}

TEST_F(WindowFixture, ZoomScalesThePaperAndFitsItsWidthOrAWholePage) {
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("pty"));
    const std::string receipt = longReceipt("R");
    const int height = renderJob(receipt).pages.at(0).image.height;
    print(renderer, receipt);
    ASSERT_TRUE(waitFor([&] { return roll->pagesFinished() == 1; }));
    auto* level = window.findChild<QLabel*>("zoomLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text(), "100%");
    EXPECT_EQ(roll->width(), emu::kPaper80Dots);

    QTest::mouseClick(window.findChild<QPushButton*>("zoomIn"), Qt::LeftButton);
    EXPECT_EQ(level->text(), "125%");
    EXPECT_EQ(roll->width(), 720);
    EXPECT_EQ(roll->height(), (height * 5 + 3) / 4);

    // Ctrl and the wheel turned back two notches
    QWheelEvent wheel(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), {},
                      QPoint(0, -240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(level->text(), "80%");
    EXPECT_EQ(roll->width(), 461); // 576 x 0.8, rounded up

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(level->text(), "100%");
    QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(level->text(), "80%");

    QTest::mouseClick(window.findChild<QPushButton*>("fitWidth"), Qt::LeftButton);
    EXPECT_EQ(roll->width(), view->viewport()->width());
    QTest::mouseClick(window.findChild<QPushButton*>("fitPage"), Qt::LeftButton);
    EXPECT_LE(roll->height(), view->viewport()->height());
    EXPECT_GE(roll->height(), view->viewport()->height() - 1);
    EXPECT_LT(roll->width(), emu::kPaper80Dots);
}

TEST_F(WindowFixture, LampsShowTheDrawerPulseAndEveryCut) {
    emu::JobRenderer renderer(glyphs(), {}, &window.observerFor("/tmp/vq371"));
    auto* drawer = window.findChild<QLabel*>("drawerLamp");
    auto* cut = window.findChild<QLabel*>("cutLamp");
    ASSERT_NE(drawer, nullptr);
    ASSERT_NE(cut, nullptr);
    const QString dim = drawer->styleSheet();

    const int paperWidth = view->width();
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
    // The side panel kept its width with the longer texts: the paper kept its room.
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<QWidget*>("sidePanel")->width(), EmulatorWindow::kSidePanelWidth);
    EXPECT_EQ(view->width(), paperWidth);
}

// The sensors ------------------------------------------------------------------------------------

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
    test::EmptySpooler spooler;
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

// The language the desktop asks for, as a desktop session sets it: the first of these set.
bool desktopAsksForPortuguese() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty())
            return value.startsWith(QStringLiteral("pt"));
    return false;
}

// Run by ctest twice: as the session has it, and with LANG=pt_BR.UTF-8.
TEST(Language, TheWindowsTextsFollowTheDesktop) {
    emu::Controls controls{{}, {}};
    EmulatorWindow window{controls, emu::kPaper80Dots};
    const bool portuguese = desktopAsksForPortuguese();
    EXPECT_EQ(window.findChild<QPushButton*>("clearRoll")->text(),
              portuguese ? "Limpar o rolo" : "Clear the roll");
    EXPECT_EQ(window.findChild<QLabel*>("pageCount")->text(),
              portuguese ? "0 páginas no rolo" : "0 pages on the roll");
    EXPECT_EQ(window.findChild<QCheckBox*>("lidOpen")->text(),
              portuguese ? "Tampa aberta" : "Lid open");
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
    vq371::emu::installTranslations(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
