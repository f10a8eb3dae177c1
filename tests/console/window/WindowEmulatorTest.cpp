// Every button of the real window sent to the virtual printer on its pty: the printer must know
// every command the job carried, and its transcript must name them.
#include <QPushButton>

#include <string>
#include <vector>

#include "ButtonCases.h"
#include "WindowRig.h"
#include "emulator/doubles/VirtualPrinter.h"

using namespace vq371;
using namespace vq371::test;

namespace {

// Transcript entries each button's job must show, in this order (other lines may lie between).
struct Expected {
    // Object name of the control to press; it also serves as the tag of this case's data row.
    const char* button;
    std::vector<std::string> lines;
};

// Each entry is matched as a substring of a transcript line, not as a whole line. Each button's
// list is checked by missingInOrder against a transcript that may hold other lines in between.
const std::vector<Expected> kExpected = {
    {"btTextoNormal",
     {"ESC a 0", "TEXT 'Impressao de texto Normal'", "TEXT 'Exemplo texto Normal'", "14×LF"}},
    {"btTextoNegrito",
     {"ESC a 0", "TEXT 'Impressao de texto Negrito'", "ESC ! 0", "ESC G 255",
      "TEXT 'Exemplo texto negrito' [double-strike]", "ESC G 0"}},
    {"btTextoCondensado",
     {"ESC ! 0", "ESC M 1", "TEXT 'Exemplo texto condensado' [font B]", "ESC M 0"}},
    {"Button5",
     {"TEXT 'Impressao de texto Sublinhado'", "ESC - 1",
      "TEXT 'Exemplo texto Sublinhado' [underline 1 dot]", "ESC - 0"}},
    {"Button7", {"ESC - 1", "14×LF"}},
    {"btGuilhotina", {"TEXT 'Exemplo Corte Papel'", "ESC m — partial cut", "14×LF"}},
    {"btGaveta", {"TEXT 'Exemplo Abre Gaveta'", "DLE DC4 — drawer pulse pin 2, 400 ms"}},
    {"btLogo", {"TEXT 'Exemplo Imprimir Logo'", "FS p 1 0 — print stored logo 1"}},
    {"btCod1dEAN13",
     {"GS h 50", "GS w 2", "TEXT 'Exemplo EAN13. Altura: 50'",
      "GS k 2 — EAN13, 12 data bytes: 123456789012"}},
    {"btCod1dEAN8", {"GS h 50", "GS w 2", "GS k 3 — EAN8, 7 data bytes: 1234567"}},
    {"btCod1dUPCA", {"GS h 50", "GS w 2", "GS k 0 — UPC-A, 11 data bytes: 12345678901"}},
    {"btCod1d128",
     {"GS h 50", "GS w 2", "GS k 73 — CODE128 set B, 10 data bytes: 0123456789",
      "GS k 73 — CODE128 set B, 22 data bytes: 0201900000000000000009",
      "GS k 73 — CODE128 set B, 22 data bytes: 9000000000000000020190",
      "GS k 73 — CODE128 set C, 22 data bytes: 01234567890123456789012345678901234567891234"}},
    {"btQrNFCe",
     {"TEXT 'Exemplo QRCode NFCe'", "GS ( k fn 65 — QR model 2", "GS ( k fn 67 — QR module size 4",
      "GS ( k fn 69 — QR error correction", "GS ( k fn 80 — QR store 343 bytes",
      "GS ( k fn 81 — QR print"}},
    {"btQrSAT", {"TEXT 'Exemplo QRCode SAT'", "GS ( k fn 80 — QR store 412 bytes"}},
    {"Button2",
     {"ESC a 2", "ESC G 255", "TEXT 'Kelpra Informatica' [double-strike]", "ESC M 1", "ESC a 1",
      "ESC a 0", "ESC ! 49", "TEXT 'OBSERVACOES DO CONTRIBUINTE'", "GS h 50", "GS w 2",
      "GS k 73 — CODE128 set C, 22 data bytes: 35190112345678000195590000077760013281234566",
      "GS ( k fn 80 — QR store 412 bytes", "GS ( k fn 81 — QR print", "ESC m — partial cut"}},
    {"Button3",
     {"ESC a 1", "TEXT 'Black Party' [double-strike]", "TEXT 'Universitario - R$00.00'",
      "GS ( k fn 80 — QR store 412 bytes", "ESC m — partial cut", "ESC a 0",
      "TEXT 'Valor Inicial                 :             0,00'", "ESC m — partial cut"}},
};

// Empty when every expected entry is found in order; otherwise the first one missing.
std::string missingInOrder(const std::vector<std::string>& transcript,
                           const std::vector<std::string>& expected) {
    std::size_t at = 0;
    for (const std::string& want : expected) {
        while (at < transcript.size() && transcript[at].find(want) == std::string::npos)
            ++at;
        // Reaching the end means no line after the previous match holds this entry; earlier lines
        // are never searched again.
        if (at == transcript.size())
            return want;
        // Moves past the matched line, so two equal entries need two distinct transcript lines.
        ++at;
    }
    return {};
}

} // namespace

class TestWindowEmulator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QLatin1String(TForm1::kStyle)); }
    void everyButtonReachesThePrinter_data();
    void everyButtonReachesThePrinter();
};

// Adds one row per kExpected entry, tagged with the button's name, and carries only its index.
void TestWindowEmulator::everyButtonReachesThePrinter_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < kExpected.size(); ++i)
        QTest::newRow(kExpected[i].button) << int(i);
}

void TestWindowEmulator::everyButtonReachesThePrinter() {
    QFETCH(int, row);
    const Expected& expected = kExpected[std::size_t(row)];
    // The bytes the port must carry, from the console's table of cases.
    std::size_t length = 0;
    // Picks the case that matches the window's starting state: COM channel, alignment value 0 and
    // a height of "50". When several cases match, the last one sets the length. A length of 0
    // means no such case was found and fails the check below.
    for (const ButtonCase& c : buttonCases())
        if (c.objectName == expected.button && c.channel == Channel::Com && c.opJustify == 0 &&
            c.altura == u"50")
            length = c.com.bytes().size();
    QVERIFY(length > 0);

    emu::VirtualPrinter printer;
    WindowRig rig;
    rig.typeInto("cbbDriver", QString::fromStdString(printer.portPath()));
    // Button7 spans x 932 to 1007, so it lies outside the starting width of 921; the click lands
    // in the control's middle, which must be inside the window.
    rig.form.resize(1020, rig.form.height()); // "Invertido" lies beyond the designed width
    rig.click(expected.button);

    // Waits until at least the expected byte count has arrived, then takes everything once the
    // line is quiet. Comparing sizes catches bytes written beyond the table's case.
    QVERIFY2(printer.waitForReceived(length, std::chrono::seconds(10)), expected.button);
    const std::string received = printer.receivedWhenQuiet();
    QCOMPARE(received.size(), length);
    // An empty offset list means every received byte was parsed as a command the printer knows.
    QVERIFY2(printer.unknownOffsets().empty(), expected.button);
    const std::string missing = missingInOrder(printer.transcript(), expected.lines);
    QVERIFY2(missing.empty(),
             (std::string(expected.button) + ": transcript lacks " + missing).c_str());
    // A job that reached the printer must not raise any message box.
    QVERIFY(rig.boxes.empty());
}

QTEST_MAIN(TestWindowEmulator)
#include "WindowEmulatorTest.moc"
