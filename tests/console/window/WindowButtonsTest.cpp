// Every button pressed in the real window: the bytes on a real pty, the documents of a real
// CUPS queue and the trace panel's text, compared with the console's table of cases.
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "ButtonCases.h"
#include "WindowRig.h"
#include "printer/CodePage.h"
#include "support/CupsQueue.h"
#include "support/Pty.h"

using namespace vq371;
using namespace vq371::test;

namespace {

// Empty when equal; otherwise the first line that differs, numbered from 1.
std::string traceMismatch(const std::vector<Text16>& expected, const std::string& panel) {
    std::vector<std::string> got;
    for (std::size_t start = 0; start < panel.size();) {
        const std::size_t end = std::min(panel.find('\n', start), panel.size());
        got.push_back(panel.substr(start, end - start));
        start = end + 1;
    }
    std::string want;
    for (const Text16& line : expected)
        want += toUtf8(line) + "\n";
    if (want == panel)
        return {};
    for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i) {
        const std::string w = i < expected.size() ? toUtf8(expected[i]) : "<none>";
        const std::string g = i < got.size() ? got[i] : "<none>";
        if (w != g) {
            std::string message = "line " + std::to_string(i + 1) + ": expected \"" + w;
            message += "\", got \"" + g + "\"";
            return message;
        }
    }
    return "a line holds a line feed where the panel breaks the line differently";
}

} // namespace

class TestWindowButtons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QLatin1String(TForm1::kStyle)); }
    void everyButton_data();
    void everyButton();

    // NOLINTNEXTLINE(readability-redundant-access-specifiers): it ends the slots section for moc
private:
    std::vector<ButtonCase> cases_ = buttonCases();
};

void TestWindowButtons::everyButton_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < cases_.size(); ++i)
        QTest::newRow(cases_[i].label().c_str()) << int(i);
}

void TestWindowButtons::everyButton() {
    QFETCH(int, row);
    const ButtonCase& c = cases_[std::size_t(row)];
    const std::string where = c.label() + " [" + c.objectName + "]";

    PtyPair pty;
    std::unique_ptr<CupsQueue> queue;
    WindowRig rig;
    if (c.channel == Channel::Spooler) {
        queue = std::make_unique<CupsQueue>();
        rig.click("RadioButton5");
        rig.pickFromList(QString::fromStdString(queue->name()));
    }
    // The jobs go where the box points; on the spooler channel only "Invertido" writes the port,
    // so the port is typed over the pick for it alone, and any other byte on the pty is a fault.
    if (!queue || c.objectName == "Button7")
        rig.typeInto("cbbDriver", QString::fromStdString(pty.slavePath()));
    if (c.opJustify == 49)
        rig.click("RadioButton2");
    else
        QCOMPARE(c.opJustify, 0);
    rig.typeInto("txtAlturaCod", QString::fromStdU16String(c.altura));
    rig.typeInto("txtCompCod", QString::fromStdU16String(c.comp));
    rig.form.resize(1020, rig.form.height()); // "Invertido" lies beyond the designed width

    rig.click(c.objectName.c_str());

    const std::string port = describeMismatch(c.com, pty.readWritten());
    QVERIFY2(port.empty(), (where + ", COM port: " + port).c_str());
    if (queue) {
        const std::vector<std::string> documents = queue->waitForDocuments(c.documents.size());
        QVERIFY2(documents.size() == c.documents.size(),
                 (where + ": " + std::to_string(documents.size()) + " spooler documents of " +
                  std::to_string(c.documents.size()))
                     .c_str());
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const std::string doc = describeMismatch(c.documents[i], documents[i]);
            std::string message = where;
            message += ", spooler document " + std::to_string(i + 1) + ": " + doc;
            QVERIFY2(doc.empty(), message.c_str());
        }
    }
    const std::string trace = traceMismatch(c.trace, rig.traceText());
    QVERIFY2(trace.empty(), (where + ", trace panel " + trace).c_str());
    for (const ShownBox& box : rig.boxes)
        QFAIL((where + ": message \"" + box.text.toStdString() + "\"").c_str());
}

QTEST_MAIN(TestWindowButtons)
#include "WindowButtonsTest.moc"
