// The main window: layout and start-up, the Debug toggle, channels, the error report, messages.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTimer>

#include "WindowRig.h"
#ifdef VQ371_WITH_EMULATOR
#include "emulator/doubles/VirtualPrinter.h"
#endif
#include "support/CupsQueue.h"
#include "support/Pty.h"

using namespace vq371;
using namespace vq371::test;

namespace {

// The list the combo holds in "Porta COM" mode, both at start and after switching back from
// "Driver".
const QStringList kPorts = {"COM1", "COM2", "COM3", "COM4",  "COM5",  "COM6",
                            "COM7", "COM8", "COM9", "COM10", "COM11", "COM12"};

// Items in index order; an empty combo gives an empty list.
QStringList listOf(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QStringList toStrings(const std::vector<Text16>& names) {
    QStringList list;
    for (const Text16& n : names)
        list << QString::fromStdU16String(n);
    return list;
}

// Each kind of control gives the text the layout table calls its caption. For line edits, the
// combo and the plain text edit this is their current text; any other widget gives an empty
// string.
QString captionOf(QWidget* w) {
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    return {};
}

// The room the style leaves for a control's caption.
int captionRoom(QWidget* w) {
    // For a group box, the style places the title label for a one-pixel frame. For example, a
    // width of 89 with the label starting at x 8 leaves 79 px.
    QStyle* style = w->style();
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        o.lineWidth = 1;
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
        // The title may run up to the frame's right edge, not past it.
        return g->width() - label.left() - 2;
    }
    // initFrom gives the option the widget's own rect. The contents rects of radio and check
    // buttons leave out the indicator; other widgets fall back to their contents rect.
    QStyleOptionButton o;
    o.initFrom(w);
    if (qobject_cast<QRadioButton*>(w))
        return style->subElementRect(QStyle::SE_RadioButtonContents, &o, w).width();
    if (qobject_cast<QCheckBox*>(w))
        return style->subElementRect(QStyle::SE_CheckBoxContents, &o, w).width();
    if (qobject_cast<QPushButton*>(w))
        return style->subElementRect(QStyle::SE_PushButtonContents, &o, w).width();
    return w->contentsRect().width();
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QLatin1String(TForm1::kStyle)); }

    void controlsAsLaidOut_data();
    void controlsAsLaidOut();
    void startsWithPanelHiddenAndNothingChosen();
    void invertidoIsReachedWithTab();
    void debugShowsAnEmptyPanelOfTheDesignedSize();
    void panelFollowsTheWindowWhileShown();
    void alignmentChangesOnlyOnANewSelection_data();
    void alignmentChangesOnlyOnANewSelection();
    void clearOptionFollowsItsBox();
    void logoTakesDigitsOnly();
    void channelSwitchReplacesListAndKeepsPick();
    void driverModeOpensTheNameTheBoxShows_data();
    void driverModeOpensTheNameTheBoxShows();
    void printerAddedWhileTheWindowIsOpenIsListed();
    void portNameGivenAtStartIsTypedNotPicked();
    void onlyAPickFromTheListSelects_data();
    void onlyAPickFromTheListSelects();
    void failuresAreReportedAndTheWindowGoesOn_data();
    void failuresAreReportedAndTheWindowGoesOn();
    void ctrlCCopiesTheTextOfARealBox_data();
    void ctrlCCopiesTheTextOfARealBox();
#ifdef VQ371_WITH_EMULATOR
    void statusLabelsShowTheReading();
#endif
};

// Each row is tagged with the control's object name, and the test looks the control up by that
// tag.
void TestWindow::controlsAsLaidOut_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    struct Row {
        const char* name;
        const char* className;
        const char* parent;
        QRect geometry;
        const char* caption;
    } rows[] = {
        {"GroupBox7", "QGroupBox", "Form1", {10, 1, 89, 72}, "Comunicação"},
        {"GroupBox1", "QGroupBox", "Form1", {105, 1, 186, 72}, "Selecione a porta"},
        {"GroupBox6", "QGroupBox", "Form1", {297, 1, 233, 72}, "Alinhamento"},
        {"Label9", "QLabel", "Form1", {609, 8, 35, 13}, "Status:"},
        {"Label2", "QLabel", "Form1", {609, 27, 68, 13}, "Pulso/Gaveta:"},
        {"lbPulso", "QLabel", "Form1", {683, 27, 38, 13}, "Não lido"},
        {"Label4", "QLabel", "Form1", {609, 46, 60, 13}, "Botao FEED:"},
        {"lbFeed", "QLabel", "Form1", {683, 46, 38, 13}, "Não lido"},
        {"Label8", "QLabel", "Form1", {777, 27, 32, 13}, "Tampa"},
        {"lbTampa", "QLabel", "Form1", {815, 27, 38, 13}, "Não lido"},
        {"Label6", "QLabel", "Form1", {777, 46, 26, 13}, "Papel"},
        {"lbPapel", "QLabel", "Form1", {815, 46, 38, 13}, "Não lido"},
        {"GroupBox2", "QGroupBox", "Form1", {10, 79, 121, 114}, "QRCode"},
        {"GroupBox3", "QGroupBox", "Form1", {137, 79, 203, 114}, "Cod. de Barras 1D"},
        {"GroupBox4", "QGroupBox", "Form1", {346, 79, 184, 114}, "Estilos de Texto"},
        {"GroupBox5", "QGroupBox", "Form1", {536, 79, 248, 114}, "Funções"},
        {"GroupBox8", "QGroupBox", "Form1", {790, 79, 119, 114}, "Estilos de Impressão"},
        {"CheckBox1", "QCheckBox", "Form1", {10, 199, 65, 17}, "Debug"},
        {"CheckBox2", "QCheckBox", "Form1", {79, 199, 194, 17}, "Limpar comandos após cada teste"},
        {"Memo1", "QPlainTextEdit", "Form1", {8, 230, 903, 294}, ""},
        {"Button7", "QPushButton", "Form1", {932, 362, 75, 25}, "Invertido"},
        {"RadioButton4", "QRadioButton", "GroupBox7", {8, 21, 73, 17}, "Porta COM"},
        {"RadioButton5", "QRadioButton", "GroupBox7", {8, 44, 59, 17}, "Driver"},
        {"cbbDriver", "QComboBox", "GroupBox1", {8, 24, 168, 21}, ""},
        {"RadioButton1", "QRadioButton", "GroupBox6", {8, 26, 62, 17}, "Esquerda"},
        {"RadioButton2", "QRadioButton", "GroupBox6", {82, 26, 82, 17}, "Centralizado"},
        {"RadioButton3", "QRadioButton", "GroupBox6", {174, 26, 52, 17}, "Direita"},
        {"btQrSAT", "QPushButton", "GroupBox2", {17, 26, 85, 25}, "SAT"},
        {"btQrNFCe", "QPushButton", "GroupBox2", {17, 73, 85, 25}, "NFCe"},
        {"Label1", "QLabel", "GroupBox3", {13, 26, 29, 13}, "Altura"},
        {"txtAlturaCod", "QLineEdit", "GroupBox3", {48, 19, 41, 21}, "50"},
        {"Label3", "QLabel", "GroupBox3", {99, 26, 63, 13}, "Comprimento"},
        {"txtCompCod", "QLineEdit", "GroupBox3", {168, 19, 21, 21}, "2"},
        {"btCod1d128", "QPushButton", "GroupBox3", {13, 50, 85, 25}, "CODE128"},
        {"btCod1dEAN13", "QPushButton", "GroupBox3", {104, 50, 85, 25}, "EAN13"},
        {"btCod1dUPCA", "QPushButton", "GroupBox3", {13, 81, 85, 25}, "UPCA"},
        {"btCod1dEAN8", "QPushButton", "GroupBox3", {104, 81, 85, 25}, "EAN8"},
        {"btTextoNormal", "QPushButton", "GroupBox4", {16, 18, 75, 25}, "Normal"},
        {"btTextoNegrito", "QPushButton", "GroupBox4", {16, 49, 75, 25}, "Negrito"},
        {"btTextoCondensado", "QPushButton", "GroupBox4", {16, 80, 75, 25}, "Condensado"},
        {"Button5", "QPushButton", "GroupBox4", {97, 18, 75, 25}, "Sublinhado"},
        {"btGuilhotina", "QPushButton", "GroupBox5", {17, 26, 85, 25}, "Cortar Papel"},
        {"btGaveta", "QPushButton", "GroupBox5", {17, 72, 85, 25}, "Abrir Gaveta"},
        {"btLogo", "QPushButton", "GroupBox5", {108, 26, 90, 25}, "Imprimir Logo"},
        {"edLogo", "QLineEdit", "GroupBox5", {204, 26, 29, 21}, "1"},
        {"btStatus", "QPushButton", "GroupBox5", {108, 72, 90, 25}, "Ler Status"},
        {"Button2", "QPushButton", "GroupBox8", {17, 26, 85, 25}, "Cupom Fiscal"},
        {"Button3", "QPushButton", "GroupBox8", {17, 72, 85, 25}, "Outros"},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.className << r.parent << r.geometry
                              << QString::fromUtf8(r.caption);
}

void TestWindow::controlsAsLaidOut() {
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    WindowRig rig;
    // Looks up the control by the row's tag; the rig aborts the run when no such control exists.
    QWidget* w = rig.control(QTest::currentDataTag());
    QVERIFY2(w->inherits(className.toLatin1()), w->metaObject()->className());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(captionOf(w), caption);
    // Only Memo1 and CheckBox2 start hidden, since the Debug box starts unchecked. isHidden reads
    // each widget's own flag, not its parents'.
    QCOMPARE(w->isHidden(),
             QString(QTest::currentDataTag()).contains(QRegularExpression("^(Memo1|CheckBox2)$")));
    // Every line edit in the table must centre its text.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The caption is drawn whole in the control's font: no clipped letters.
    if (!caption.isEmpty() && !w->inherits("QLineEdit")) {
        // Line edits are skipped because their caption is an editable value, not a fixed label.
        // Every other caption must fit both the width the style leaves and the control's height.
        const int needed = w->fontMetrics().horizontalAdvance(caption);
        QVERIFY2(needed <= captionRoom(w),
                 qPrintable(QStringLiteral("needs %1 px, has %2").arg(needed).arg(captionRoom(w))));
        QVERIFY(w->fontMetrics().height() <= w->height());
    }
}

void TestWindow::startsWithPanelHiddenAndNothingChosen() {
    WindowRig rig;
    QCOMPARE(rig.form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(rig.form.windowTitle(), QStringLiteral("VQ-371"));
    // 314 is the panel's 294-pixel height plus 20, the amount panelFollowsTheWindowWhileShown
    // checks on hiding.
    QCOMPARE(rig.form.size(), QSize(921, 226)); // 314 short of the designed 540

    auto* combo = rig.control<QComboBox>("cbbDriver");
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->currentText(), QString());
    // The list is full, but index -1 means no entry has been picked.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(listOf(combo), kPorts);

    QVERIFY(!rig.control<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(rig.control<QCheckBox>("CheckBox2")->isChecked());
    QVERIFY(rig.control<QRadioButton>("RadioButton4")->isChecked());
    QVERIFY(rig.control<QRadioButton>("RadioButton1")->isChecked());
    QVERIFY(rig.control("btStatus")->isVisible());
    QVERIFY(rig.control("Button7")->isVisible()); // shown, though beyond the right edge
    QCOMPARE(rig.control("btLogo")->toolTip(),
             QStringLiteral("O Logo deve ser previamente carregado utilizando o VelkoPrinterTool"));
    // These names must not exist as controls in the window.
    for (const char* never : {"Button1", "Button6", "btTextoItalico", "Button4"})
        QVERIFY2(!rig.form.findChild<QWidget*>(never), never);

    // The console's state mirrors the controls: Debug off, CheckBox2's clearing on, "Esquerda" as
    // alignment 0, "Porta COM" as channel 0, and no pick.
    const Console& c = rig.form.console();
    QVERIFY(!c.debug);
    QVERIFY(c.limparMemo);
    QCOMPARE(c.opJustify, 0);
    QCOMPARE(c.formaEnvio, 0);
    QVERIFY(c.driverselecionado.empty());
}

void TestWindow::invertidoIsReachedWithTab() {
    WindowRig rig;
    // Keyboard focus and Tab handling need an active window, so the test waits until it is active.
    rig.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.form));
    QWidget* invertido = rig.control("Button7");
    rig.control("RadioButton4")->setFocus();
    // At most 60 presses; the comparison below fails if Invertido was not reached within them.
    for (int presses = 0; presses < 60 && QApplication::focusWidget() != invertido; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), invertido);
}

void TestWindow::debugShowsAnEmptyPanelOfTheDesignedSize() {
    WindowRig rig;
    auto* memo = rig.control<QPlainTextEdit>("Memo1");
    rig.click("btTextoNormal"); // traced while hidden, with no port to write
    QVERIFY(!memo->toPlainText().isEmpty());

    // Two rounds show the toggle repeats: each show brings an empty panel even when text was
    // traced while it was hidden, and each hide keeps that text.
    for (int round = 0; round < 2; ++round) {
        rig.click("CheckBox1");
        QVERIFY(rig.form.console().debug);
        QCOMPARE(rig.form.size(), QSize(921, 540));
        QVERIFY(memo->isVisible());
        QVERIFY(rig.control("CheckBox2")->isVisible());
        QCOMPARE(memo->geometry(), QRect(8, 230, 903, 294));
        QCOMPARE(memo->toPlainText(), QString());

        rig.click("btTextoNormal");
        rig.click("CheckBox1");
        QVERIFY(!rig.form.console().debug);
        QCOMPARE(rig.form.size(), QSize(921, 226));
        QVERIFY(!memo->isVisible());
        QVERIFY(!rig.control("CheckBox2")->isVisible());
        QVERIFY(!memo->toPlainText().isEmpty()); // hidden, not cleared
    }
}

// While shown, the panel follows each resize by its difference. Going from 921 by 540 to 1000 by
// 580 adds 79 to the width (903 to 982) and 40 to the height (294 to 334).
void TestWindow::panelFollowsTheWindowWhileShown() {
    WindowRig rig;
    auto* memo = rig.control<QPlainTextEdit>("Memo1");
    rig.click("CheckBox1");
    rig.form.resize(1000, 580);
    QCOMPARE(memo->geometry(), QRect(8, 230, 982, 334));

    rig.click("CheckBox1"); // off: shorter by the panel's height + 20
    // Hiding takes 334 + 20 = 354 off 580, which gives 226.
    QCOMPARE(rig.form.size(), QSize(1000, 226));
    rig.form.resize(960, 226); // while hidden the panel stays where it is
    QCOMPARE(memo->geometry(), QRect(8, 230, 982, 334));

    rig.click("CheckBox1"); // on: it comes back at its former height
    // Showing adds 334 + 20 back to 226, giving 580, while the width of 960 set when hidden is
    // kept.
    QCOMPARE(rig.form.size(), QSize(960, 580));
    QCOMPARE(memo->geometry(), QRect(8, 230, 982, 334));
    rig.form.resize(921, 540);
    // Shrinking 960 to 921 takes 39 off 982, giving 943, and 580 to 540 takes 40 off 334, giving
    // 294. The width therefore no longer equals the window width minus 18.
    QCOMPARE(memo->geometry(), QRect(8, 230, 943, 294));
}

// The alignment keeps its starting 0 until a different radio button becomes selected. After that,
// Esquerda, Centralizado and Direita give 48, 49 and 50. Clicking the already checked button
// changes nothing.
void TestWindow::alignmentChangesOnlyOnANewSelection_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("opJustify");
    QTest::newRow("nothing clicked") << QStringList{} << 0;
    QTest::newRow("Esquerda, already selected") << QStringList{"RadioButton1"} << 0;
    QTest::newRow("Centralizado") << QStringList{"RadioButton2"} << 49;
    QTest::newRow("Direita") << QStringList{"RadioButton3"} << 50;
    QTest::newRow("Centralizado then Esquerda")
        << QStringList{"RadioButton2", "RadioButton1"} << 48;
    QTest::newRow("Direita twice") << QStringList{"RadioButton3", "RadioButton3"} << 50;
}

void TestWindow::alignmentChangesOnlyOnANewSelection() {
    QFETCH(QStringList, clicks);
    QFETCH(int, opJustify);
    WindowRig rig;
    // Each click returns only after any job it started has finished.
    for (const QString& name : clicks)
        rig.click(qPrintable(name));
    QCOMPARE(rig.form.console().opJustify, opJustify);
}

// The panel is shown first, and showing it clears it. With clearing off, two presses leave twice
// one press's blocks; with clearing on again, a press leaves exactly one press's worth.
void TestWindow::clearOptionFollowsItsBox() {
    WindowRig rig;
    rig.click("CheckBox1");
    rig.click("CheckBox2");
    QVERIFY(!rig.form.console().limparMemo);
    rig.click("btTextoNormal");
    // Block count of one press traced onto the panel emptied by showing it.
    const int oneTest = rig.control<QPlainTextEdit>("Memo1")->blockCount();
    rig.click("btTextoNormal");
    QCOMPARE(rig.control<QPlainTextEdit>("Memo1")->blockCount(), 2 * oneTest); // accumulated
    rig.click("CheckBox2");
    QVERIFY(rig.form.console().limparMemo);
    rig.click("btTextoNormal");
    QCOMPARE(rig.control<QPlainTextEdit>("Memo1")->blockCount(), oneTest);
}

// Typed characters that are not digits are dropped, so "1a2-3 " leaves "123"; an empty text is
// also accepted.
void TestWindow::logoTakesDigitsOnly() {
    WindowRig rig;
    rig.typeInto("edLogo", "1a2-3 ");
    QCOMPARE(rig.control<QLineEdit>("edLogo")->text(), QStringLiteral("123"));
    QCOMPARE(rig.form.logoText(), u"123");
    rig.typeInto("edLogo", ""); // an empty text stays possible
    QCOMPARE(rig.form.logoText(), u"");
}

// Uses a queue present only during this test, so the switch to "Driver" must list at least that
// name.
void TestWindow::channelSwitchReplacesListAndKeepsPick() {
    CupsQueue queue;
    WindowRig rig;
    auto* combo = rig.control<QComboBox>("cbbDriver");
    auto* group = rig.control<QGroupBox>("GroupBox1");
    const QString printer = QString::fromStdString(queue.name());

    rig.typeInto("cbbDriver", "COM3");
    // Other tests add and remove queues meanwhile: the list is the spooler's as it was at some
    // moment between these two readings.
    const QStringList before = toStrings(CupsSpooler().printerNames());
    rig.click("RadioButton5");
    QCOMPARE(group->title(), QStringLiteral("Selecione a impressora"));
    QCOMPARE(combo->currentText(), QString());
    QTRY_VERIFY(listOf(combo).contains(printer));
    const QStringList listed = listOf(combo);
    const QStringList after = toStrings(CupsSpooler().printerNames());
    // Every listed name appeared in at least one reading, and a name present in both readings must
    // be listed.
    for (const QString& name : listed)
        QVERIFY2(before.contains(name) || after.contains(name), qPrintable(name));
    for (const QString& name : before)
        QVERIFY2(!after.contains(name) || listed.contains(name), qPrintable(name));
    // "Driver" mode hides the status button and sets channel 1.
    QVERIFY(!rig.control("btStatus")->isVisible());
    QCOMPARE(rig.form.console().formaEnvio, 1);

    rig.pickFromList(printer);
    QCOMPARE(combo->currentText(), printer);
    QCOMPARE(QString::fromStdU16String(rig.form.console().driverselecionado), printer);

    // Switching back empties the text and restores kPorts, but keeps the printer picked earlier as
    // the selection.
    rig.click("RadioButton4");
    QCOMPARE(group->title(), QStringLiteral("Selecione a porta"));
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(listOf(combo), kPorts);
    QVERIFY(rig.control("btStatus")->isVisible());
    QCOMPARE(rig.form.console().formaEnvio, 0);
    QCOMPARE(QString::fromStdU16String(rig.form.console().driverselecionado), printer);

    rig.typeInto("cbbDriver", "COM7");
    // Clicking the already checked radio button is not a new selection, so the typed text stays.
    rig.click("RadioButton4"); // already selected: the text stays, the list is not reloaded
    QCOMPARE(combo->currentText(), QStringLiteral("COM7"));
}

// Two queues: A is picked from the list, B only typed.
void TestWindow::driverModeOpensTheNameTheBoxShows_data() {
    QTest::addColumn<bool>("pickA");
    QTest::addColumn<bool>("switchAway"); // to "Porta COM" and back after the pick
    QTest::addColumn<QString>("typed");   // "B" for the second queue
    QTest::addColumn<bool>("bPrints");
    QTest::newRow("typed, never picked") << false << false << "B" << true;
    QTest::newRow("A picked, away and back, B typed") << true << true << "B" << true;
    QTest::newRow("A picked, an unknown name typed")
        << true << false << "VQ371-No-Such-Printer" << false;
}

// In every row, the job goes to the name the box shows, never to A. When that name is B, B
// receives one document and the panel shows no error. An unknown name gives the error line exactly
// once in the panel and no job for B. No row raises a message box.
void TestWindow::driverModeOpensTheNameTheBoxShows() {
    QFETCH(bool, pickA);
    QFETCH(bool, switchAway);
    QFETCH(QString, typed);
    QFETCH(bool, bPrints);
    CupsQueue a;
    CupsQueue b;
    WindowRig rig;
    const QString nameA = QString::fromStdString(a.name());
    const QString nameB = QString::fromStdString(b.name());
    auto* combo = rig.control<QComboBox>("cbbDriver");

    rig.click("RadioButton5");
    QTRY_VERIFY(listOf(combo).contains(nameA));
    if (pickA)
        rig.pickFromList(nameA);
    if (switchAway) {
        rig.click("RadioButton4");
        rig.click("RadioButton5");
    }
    // "B" stands for the second queue, whose name is known only once it exists.
    rig.typeInto("cbbDriver", typed == "B" ? nameB : typed);
    rig.click("btTextoNormal");

    const QString notFound = QStringLiteral("Erro: Impressora não encontrada");
    if (bPrints) {
        QCOMPARE(b.waitForDocuments(1).size(), std::size_t(1));
        QVERIFY(!rig.control<QPlainTextEdit>("Memo1")->toPlainText().contains(notFound));
    } else {
        QVERIFY(b.jobs().empty());
        QCOMPARE(rig.control<QPlainTextEdit>("Memo1")->toPlainText().count(notFound), 1);
    }
    QVERIFY2(a.jobs().empty(), "the job went to a printer the box does not show");
    QVERIFY(rig.boxes.empty());
}

// The list is read once for each switch to "Driver", and once more when the popup opens. Each
// reading must run off the window's thread.
void TestWindow::printerAddedWhileTheWindowIsOpenIsListed() {
    CupsQueue existing;
    WindowRig rig;
    auto* combo = rig.control<QComboBox>("cbbDriver");
    rig.click("RadioButton5");
    QTRY_VERIFY(listOf(combo).contains(QString::fromStdString(existing.name())));
    rig.typeInto("cbbDriver", "half typed");

    CupsQueue added;
    const QString name = QString::fromStdString(added.name());
    // A queue added after the last reading is not listed until the list is read again.
    QVERIFY(!listOf(combo).contains(name));
    combo->showPopup();
    QTRY_VERIFY(listOf(combo).contains(name));
    // Reading the list again on opening the popup keeps the typed text and does not pick anything.
    QCOMPARE(combo->currentText(), QStringLiteral("half typed"));
    QVERIFY(rig.form.console().driverselecionado.empty());
    combo->hidePopup();

    // Choosing "Driver" reads it again too.
    CupsQueue addedLater;
    rig.click("RadioButton4");
    rig.click("RadioButton5");
    QTRY_VERIFY(listOf(combo).contains(QString::fromStdString(addedLater.name())));

    const auto readOn = rig.spooler.readOn();
    // Exactly three readings: the first switch to Driver, the popup, and the second switch.
    QCOMPARE(readOn.size(), std::size_t(3));
    for (const std::thread::id id : readOn)
        QVERIFY2(id != std::this_thread::get_id(), "the list was read on the window's thread");
}

// A name set at start only fills the text, with no pick; a press still writes to the port that
// text names.
void TestWindow::portNameGivenAtStartIsTypedNotPicked() {
    PtyPair pty;
    WindowRig rig;
    rig.form.typePortName(QString::fromStdString(pty.slavePath()));
    QCOMPARE(rig.control<QComboBox>("cbbDriver")->currentText(),
             QString::fromStdString(pty.slavePath()));
    QVERIFY(rig.form.console().driverselecionado.empty());
    rig.click("btTextoNormal");
    QVERIFY(rig.boxes.empty());
    QVERIFY(pty.readWritten().find("Impressao de texto Normal") != std::string::npos);
}

// Only the arrow keys, which move through the list, pick an entry. Typing followed by Return or
// Tab leaves the pick empty. In every row, the port name follows the shown text.
void TestWindow::onlyAPickFromTheListSelects_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key"); // pressed after typing
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("shown");
    QTest::newRow("arrow down from nothing") << "" << int(Qt::Key_Down) << 1 << "COM1"
                                             << "COM1";
    QTest::newRow("arrow down twice") << "" << int(Qt::Key_Down) << 2 << "COM2"
                                      << "COM2";
    QTest::newRow("an entry typed, Return") << "COM3" << int(Qt::Key_Return) << 1 << ""
                                            << "COM3";
    QTest::newRow("an entry typed, Tab away") << "COM4" << int(Qt::Key_Tab) << 1 << ""
                                              << "COM4";
    QTest::newRow("a path typed") << "/dev/ttyUSB0" << int(Qt::Key_Return) << 1 << ""
                                  << "/dev/ttyUSB0";
}

void TestWindow::onlyAPickFromTheListSelects() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QString, picked);
    QFETCH(QString, shown);
    WindowRig rig;
    rig.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.form));
    auto* combo = rig.control<QComboBox>("cbbDriver");
    combo->setFocus();
    if (!typed.isEmpty())
        rig.typeInto("cbbDriver", typed);
    // Keys go to whichever widget holds focus, which may be the combo's line edit rather than the
    // combo.
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(QString::fromStdU16String(rig.form.console().driverselecionado), picked);
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(QString::fromStdU16String(rig.form.portName()), shown);

    // After any of the rows, a click on a list entry sets both the pick and the text.
    rig.pickFromList("COM12"); // a click in the list always picks
    QCOMPARE(rig.form.console().driverselecionado, u"COM12");
    QCOMPARE(combo->currentText(), QStringLiteral("COM12"));
}

// The icon column holds a QMessageBox::Icon as an int. The text and details columns are prefixes,
// an empty details prefix means the box must have none, and traced tells whether the panel
// changed.
void TestWindow::failuresAreReportedAndTheWindowGoesOn_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("altura");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detailsStart");
    QTest::addColumn<bool>("traced");

    // A device path that cannot be opened.
    const QString missing = QStringLiteral("/dev/vq371-no-such-port");
    // Height and logo numbers that fail to parse give a Critical box with no details and leave the
    // panel untouched. A port that cannot be opened gives, for Normal, a box with no icon, the
    // port error in its details and a trace. For Invertido it gives a Critical box that starts
    // with the path, has no details and leaves no trace.
    QTest::newRow("height not a number on EAN13")
        << "btCod1dEAN13"
        << "abc"
        << "1"
        << "" << int(QMessageBox::Critical) << "'abc' is not a valid integer value"
        << "" << false;
    QTest::newRow("empty logo number")
        << "btLogo"
        << "50"
        << ""
        << "" << int(QMessageBox::Critical) << "'' is not a valid integer value"
        << "" << false;
    QTest::newRow("port that cannot be opened") << "btTextoNormal"
                                                << "50"
                                                << "1" << missing << int(QMessageBox::NoIcon)
                                                << "Porta COM incorreta!" << missing + ": " << true;
    QTest::newRow("Invertido on a port that cannot be opened")
        << "Button7"
        << "50"
        << "1" << missing << int(QMessageBox::Critical) << missing + ": "
        << "" << false;
}

void TestWindow::failuresAreReportedAndTheWindowGoesOn() {
    QFETCH(QString, button);
    QFETCH(QString, altura);
    QFETCH(QString, logo);
    QFETCH(QString, port);
    QFETCH(int, icon);
    QFETCH(QString, text);
    QFETCH(QString, detailsStart);
    QFETCH(bool, traced);
    WindowRig rig;
    // Widens the window so Button7, which ends at x 1007, can be clicked in its middle.
    rig.form.resize(1020, rig.form.height()); // "Invertido" shows in a wider window
    rig.typeInto("txtAlturaCod", altura);
    rig.typeInto("edLogo", logo);
    rig.typeInto("cbbDriver", port);
    auto* memo = rig.control<QPlainTextEdit>("Memo1");
    // Seeding the panel makes any trace visible as a change from this text.
    memo->setPlainText(QStringLiteral("earlier"));

    rig.click(qPrintable(button));
    QCOMPARE(rig.boxes.size(), std::size_t(1));
    const ShownBox& box = rig.boxes.front();
    // Every row's box carries this title.
    QCOMPARE(box.title, QStringLiteral("MR-440"));
    QCOMPARE(int(box.icon), icon);
    QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
    QCOMPARE(box.details.isEmpty(), detailsStart.isEmpty());
    if (!detailsStart.isEmpty())
        QVERIFY2(box.details.startsWith(detailsStart), qPrintable(box.details));
    QCOMPARE(memo->toPlainText() != QStringLiteral("earlier"), traced);

    // The window still runs: the next press works and reports nothing.
    rig.typeInto("txtAlturaCod", "50");
    // With an empty port, the EAN13 press only traces. The box count stays at 1, so this press
    // raises no new box.
    rig.typeInto("cbbDriver", "");
    rig.click("btCod1dEAN13");
    QVERIFY(rig.form.isVisible());
    QCOMPARE(rig.boxes.size(), std::size_t(1));
    QVERIFY(memo->toPlainText().contains(QStringLiteral("Exemplo EAN13. Altura: 50")));
}

void TestWindow::ctrlCCopiesTheTextOfARealBox_data() {
    QTest::addColumn<QString>("altura");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("copiedStart");
    const QString missing = QStringLiteral("/dev/vq371-no-such-port");
    QTest::newRow("error report") << "abc"
                                  << ""
                                  << "'abc' is not a valid integer value";
    // The copied text is the box's text, a blank line, then its details.
    QTest::newRow("message with details")
        << "50" << missing << "Porta COM incorreta!\n\n" + missing + ": ";
}

// Builds a form without the rig, so its message boxes are really shown and run their own modal
// loop.
void TestWindow::ctrlCCopiesTheTextOfARealBox() {
    QFETCH(QString, altura);
    QFETCH(QString, port);
    QFETCH(QString, copiedStart);
    PosixComPorts ports;
    CupsSpooler spooler;
    PosixSerialLinks serial;
    TForm1 form(ports, spooler, serial); // its own modal boxes, not recorded
    QSignalSpy finished(&form, &TForm1::jobFinished);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QLineEdit*>("txtAlturaCod")->setText(altura);
    form.findChild<QComboBox*>("cbbDriver")->setEditText(port);
    // Clears the clipboard so that leftover text cannot satisfy the check.
    QGuiApplication::clipboard()->clear();

    // Runs inside the box's own event loop: copy, then close it.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    // Polls every 10 ms for an active modal message box. The timer stops at the first one found,
    // so the copy and close happen once. Accepting the box ends its loop and lets the job finish.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seen = true;
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_C,
                        Qt::ControlModifier);
        box->accept();
    });
    poll.start();
    QTest::mouseClick(form.findChild<QWidget*>("btCod1dEAN13"), Qt::LeftButton);
    // The job's finished signal arrives only after the box has been closed.
    QVERIFY(finished.wait(60000));
    QVERIFY(seen);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(copiedStart), qPrintable(copied));
}

#ifdef VQ371_WITH_EMULATOR
// The virtual printer answers the status queries. Each label must show its reading, keep its
// top-left corner, widen to fit its text, and end left of the next caption at x 777 or of the
// window's edge at 921.
void TestWindow::statusLabelsShowTheReading() {
    emu::VirtualPrinter printer; // answers 16, 12, 12, 12
    WindowRig rig;
    rig.typeInto("cbbDriver", QString::fromStdString(printer.portPath()));
    rig.click("btStatus");
    const struct {
        const char* name;
        const char* text;
        QPoint at;
        int clearOf; // the next caption to the right, or the window's edge
    } shown[] = {{"lbPulso", "Fechada/Sem", {683, 27}, 777},
                 {"lbFeed", "OFF", {683, 46}, 777},
                 {"lbTampa", "Fechada", {815, 27}, 921},
                 {"lbPapel", "Com Papel", {815, 46}, 921}};
    for (const auto& s : shown) {
        auto* label = rig.control<QLabel>(s.name);
        QCOMPARE(label->text(), QString::fromUtf8(s.text));
        // The label grows to its text, from where it stood.
        QCOMPARE(label->pos(), s.at);
        // The label's width must hold its whole text in its own font.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), s.name);
        QVERIFY2(label->geometry().right() < s.clearOf, s.name);
    }
}
#endif

QTEST_MAIN(TestWindow)
#include "WindowTest.moc"
