// The window while a job waits for the printer: it keeps answering, locks the job's inputs,
// and closing it ends the job and releases the port.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

#include "ButtonCases.h"
#include "WindowRig.h"
#include "printer/CodePage.h"
#include "support/HeldLine.h"
#include "support/Pty.h"

using namespace vq371;
using namespace vq371::test;

namespace {

// Every control that starts work or changes what a job reads.
const char* const kInputs[] = {
    "RadioButton4",   "RadioButton5",      "cbbDriver",   "RadioButton1", "RadioButton2",
    "RadioButton3",   "btQrSAT",           "btQrNFCe",    "txtAlturaCod", "txtCompCod",
    "btCod1d128",     "btCod1dEAN13",      "btCod1dUPCA", "btCod1dEAN8",  "btTextoNormal",
    "btTextoNegrito", "btTextoCondensado", "Button5",     "btGuilhotina", "btLogo",
    "edLogo",         "btGaveta",          "btStatus",    "Button2",      "Button3",
    "CheckBox1",      "CheckBox2",         "Button7"};

ButtonCase couponOnCom() {
    for (const ButtonCase& c : buttonCases())
        if (c.objectName == "Button2" && c.channel == Channel::Com && c.opJustify == 0 &&
            c.altura == u"50" && c.comp == u"2")
            return c;
    qFatal("no coupon case on the COM channel");
}

std::string joined(const std::vector<Text16>& lines) {
    std::string text;
    for (const Text16& line : lines)
        text += toUtf8(line) + "\n";
    return text;
}

bool sameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

} // namespace

class TestWindowJob : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QLatin1String(TForm1::kStyle)); }
    void heldLineLeavesTheWindowAnswering();
    void closingEndsAHeldJobAndReleasesThePort();
    void closingEndsAStatusReadingThatWaitsForAnAnswer();
};

void TestWindowJob::heldLineLeavesTheWindowAnswering() {
    const ButtonCase coupon = couponOnCom();
    PtyPair pty;
    WindowRig rig;
    auto* memo = rig.control<QPlainTextEdit>("Memo1");
    rig.typeInto("cbbDriver", QString::fromStdString(pty.slavePath()));
    rig.click("CheckBox1"); // the trace panel shown
    holdLine(pty);

    QSignalSpy finished(&rig.form, &TForm1::jobFinished);
    QTest::mouseClick(rig.control("Button2"), Qt::LeftButton);
    QVERIFY(rig.form.busy());
    for (const char* name : kInputs)
        QVERIFY2(!rig.control(name)->isEnabled(), name);
    QVERIFY(memo->isEnabled());
    QCOMPARE(rig.form.cursor().shape(), Qt::BusyCursor);

    // While the line is held, timers fire, the window resizes and the panel takes keys.
    QTimer timer;
    QSignalSpy ticks(&timer, &QTimer::timeout);
    timer.start(20);
    while (ticks.count() < 5)
        QVERIFY(ticks.wait(5000));
    rig.form.resize(1000, 600);
    QCOMPARE(memo->geometry(), QRect(8, 230, 982, 354));
    QVERIFY(!memo->toPlainText().isEmpty()); // the coupon is traced before it is sent
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(memo->textCursor().position() > 0);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo->textCursor().position(), 0);
    QVERIFY(rig.form.busy());
    QVERIFY(finished.isEmpty());

    releaseLine(pty);
    QVERIFY(finished.wait(60000));
    const std::string port = describeMismatch(coupon.com, pty.readWritten());
    QVERIFY2(port.empty(), port.c_str());
    QCOMPARE(rig.traceText(), joined(coupon.trace));
    QVERIFY(rig.boxes.empty());
    for (const char* name : kInputs)
        QVERIFY2(rig.control(name)->isEnabled(), name);
    QCOMPARE(rig.form.cursor().shape(), Qt::ArrowCursor);
}

void TestWindowJob::closingEndsAHeldJobAndReleasesThePort() {
    PtyPair pty;
    const termios former = pty.slaveTermios();
    {
        WindowRig rig; // a job's writes may wait 30 s
        rig.typeInto("cbbDriver", QString::fromStdString(pty.slavePath()));
        holdLine(pty);
        QTest::mouseClick(rig.control("Button2"), Qt::LeftButton);
        QVERIFY(rig.form.busy());
        QTRY_COMPARE_WITH_TIMEOUT(pty.slaveDescriptors(), 2, 10000); // the job has the port

        QElapsedTimer closing;
        closing.start();
        QVERIFY(rig.form.close());
        const qint64 ms = closing.elapsed();
        QVERIFY(!rig.form.busy());
        QVERIFY(!rig.form.isVisible());
        QVERIFY2(ms < 5000, qPrintable(QStringLiteral("the close took %1 ms").arg(ms)));
        QCOMPARE(pty.slaveDescriptors(), 1);
        QVERIFY(sameLine(pty.slaveTermios(), former));
        QVERIFY(rig.boxes.empty());
    }
    releaseLine(pty);
    QCOMPARE(pty.readWritten(), std::string()); // the unsent rest was dropped
}

void TestWindowJob::closingEndsAStatusReadingThatWaitsForAnAnswer() {
    PtyPair pty; // a printer that never answers: four waits of 500 ms
    const termios former = pty.slaveTermios();
    {
        WindowRig rig;
        rig.typeInto("cbbDriver", QString::fromStdString(pty.slavePath()));
        QTest::mouseClick(rig.control("btStatus"), Qt::LeftButton);
        QVERIFY(rig.form.busy());
        // The window must keep running meanwhile: the reading asks it for the port name.
        const std::string query = "\x10\x04\x01";
        std::string received; // up to the first query, which the reading now waits on
        QSocketNotifier printerSide(pty.masterFd(), QSocketNotifier::Read);
        QSignalSpy readable(&printerSide, &QSocketNotifier::activated);
        while (received.size() < query.size() ||
               received.compare(received.size() - query.size(), query.size(), query) != 0) {
            QVERIFY2(readable.wait(10000), "no query came");
            char chunk[256];
            for (ssize_t n; (n = ::read(pty.masterFd(), chunk, sizeof chunk)) > 0;)
                received.append(chunk, std::size_t(n));
        }

        QElapsedTimer closing;
        closing.start();
        QVERIFY(rig.form.close());
        const qint64 ms = closing.elapsed();
        // Left alone, the reading would wait close to two seconds more.
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("the close took %1 ms").arg(ms)));
        QVERIFY(!rig.form.busy());
        QCOMPARE(pty.slaveDescriptors(), 1);
        QVERIFY(sameLine(pty.slaveTermios(), former));
        QVERIFY(rig.boxes.empty());
        QCOMPARE(rig.control<QLabel>("lbPulso")->text(), QStringLiteral("Não lido"));
    }
    QCOMPARE(pty.readWritten(), std::string()); // no further query, no summary
}

QTEST_MAIN(TestWindowJob)
#include "WindowJobTest.moc"
