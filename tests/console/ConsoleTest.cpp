// Every button on both channels: the exact bytes on a real pty and in real CUPS documents, and
// the trace panel's text; then the edge cases of the single-feature tests.
#include <cctype>

#include <gtest/gtest.h>

#include "ButtonCases.h"
#include "ConsoleFixture.h"
#include "channels/IoError.h"
#include "printer/Conversion.h"

namespace vq371::test {
namespace {

class EveryButton : public ::testing::TestWithParam<ButtonCase> {};

// Each case gets a fresh rig and its own pty, so the bytes read from the port come only from this
// one press.
TEST_P(EveryButton, SendsExactBytesAndTraces) {
    const ButtonCase& c = GetParam();
    ConsoleRig rig;
    std::unique_ptr<CupsQueue> queue;
    // A spooler case makes a temporary CUPS queue and picks it. A COM case keeps the port the rig
    // set up, which is the pty's slave path.
    if (c.channel == Channel::Spooler) {
        queue = std::make_unique<CupsQueue>();
        rig.useSpooler(queue->name());
        // "Invertido" writes the port the box names whatever the channel: the box then shows
        // the port, and the other buttons' jobs would look for a queue of that name.
        if (c.objectName == "Button7")
            rig.op.port = fromUtf8(rig.pty.slavePath());
    }
    // The height, width and justification are set before the press because the press reads them.
    // For example, the height text "075" shows up in the description and in the command bytes.
    rig.op.altura = c.altura;
    rig.op.comp = c.comp;
    rig.console.opJustify = c.opJustify;

    (rig.console.*c.action)();

    // The port is read on both channels. A spooler press that wrote to the port would then fail
    // against c.com, which is empty except for "Invertido".
    const std::string onPort = rig.pty.readWritten();
    EXPECT_EQ(describeMismatch(c.com, onPort), "") << c.label() << ", COM port";
    if (queue) {
        // This waits for the expected number of documents. The ASSERT stops the test before the
        // loop could index past the documents that actually arrived.
        const auto documents = queue->waitForDocuments(c.documents.size());
        ASSERT_EQ(documents.size(), c.documents.size()) << c.label();
        for (std::size_t i = 0; i < documents.size(); ++i)
            EXPECT_EQ(describeMismatch(c.documents[i], documents[i]), "")
                << c.label() << ", spooler document " << i + 1;
    }
    // Both traces are joined into one text, so a failure prints the whole panel side by side
    // instead of a size or index mismatch.
    EXPECT_EQ(joinedTrace(rig.op.trace), joinedTrace(c.trace)) << c.label();
    EXPECT_TRUE(rig.op.messages.empty()) << c.label();
}

// Test names may hold only letters, digits and underscores. For example, "Negrito / COM / justify
// 49" becomes "Negrito___COM___justify_49".
std::string caseName(const ::testing::TestParamInfo<ButtonCase>& info) {
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for the bytes of UTF-8 captions, which
    // are negative as plain char.
    for (char ch : info.param.label())
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Console, EveryButton, ::testing::ValuesIn(buttonCases()), caseName);

// Edge cases ------------------------------------------------------------------------------------

TEST(SingleFeatureTests, HeightTextKeepsItsLeadingZeroInTheDescription) {
    ConsoleRig rig;
    // The height text "075" converts to 75, which is 0x4B. The description keeps the text as
    // typed, while the command uses the number.
    rig.op.altura = u"075";
    rig.console.btCod1dEAN13Click();
    EXPECT_EQ(rig.console.DescricaoAnsiString, "Exemplo EAN13. Altura: 075");
    EXPECT_EQ(rig.console.AlturaTBytes, (CommandBytes{0x1D, 0x68, 0x4B}));
    // The height command is followed by CRLF in the port stream.
    EXPECT_NE(rig.pty.readWritten().find("\x1dh\x4b\r\n"), std::string::npos);
}

TEST(SingleFeatureTests, BadNumberStopsBeforeAnythingIsTracedOrSent) {
    struct Row {
        const char* name;
        void (Console::*action)();
        Text16 altura, comp, logo;
        const char* message;
    } rows[] = {
        {"empty height", &Console::btCod1dEAN13Click, u"", u"2", u"1",
         "'' is not a valid integer value"},
        {"letters in height", &Console::btCod1d128Click, u"abc", u"2", u"1",
         "'abc' is not a valid integer value"},
        {"bad width", &Console::btCod1dUPCAClick, u"50", u"2x", u"1",
         "'2x' is not a valid integer value"},
        {"empty logo", &Console::btLogoClick, u"50", u"2", u"", "'' is not a valid integer value"},
        {"coupon height", &Console::Button2Click, u"5 0", u"2", u"1",
         "'5 0' is not a valid integer value"},
        {"coupon width", &Console::Button2Click, u"50", u"", u"1",
         "'' is not a valid integer value"},
    };
    for (const Row& row : rows) {
        ConsoleRig rig;
        // The trace starts with a line of its own. This shows that a failed conversion comes
        // before the panel is cleared or written.
        rig.op.trace = {u"earlier line"};
        rig.op.altura = row.altura;
        rig.op.comp = row.comp;
        rig.op.logo = row.logo;
        try {
            (rig.console.*row.action)();
            ADD_FAILURE() << row.name << ": no conversion error";
        } catch (const ConversionError& e) {
            // The message quotes the field's text exactly as entered, spaces and empty text
            // included.
            EXPECT_STREQ(e.what(), row.message) << row.name;
        }
        EXPECT_EQ(rig.op.trace, std::vector<Text16>{u"earlier line"}) << row.name;
        EXPECT_EQ(rig.pty.readWritten(), "") << row.name;
    }
}

TEST(SingleFeatureTests, Code128AfterAFailedFirstJobShowsOneMessageAndSendsNothingMore) {
    ConsoleRig rig;
    // No device exists at this path, so the first job fails. That failure gives one message box
    // whose details name the path, and it leaves conexao false.
    rig.op.port = u"/dev/vq371-no-such-port";
    rig.console.btCod1d128Click();
    ASSERT_EQ(rig.op.messages.size(), 1u);
    EXPECT_EQ(rig.op.messages[0].text, u"Porta COM incorreta!");
    EXPECT_NE(toUtf8(rig.op.messages[0].details).find("/dev/vq371-no-such-port"),
              std::string::npos);
    EXPECT_FALSE(rig.console.conexao);

    // A port that works now, but the press's first job failed: the gated jobs stay silent.
    rig.op.port = fromUtf8(rig.pty.slavePath());
    // Only the gated jobs are called here, without a new press, so conexao stays false from the
    // failed open.
    rig.console.Cod128ACupom();
    rig.console.Cod128C();
    EXPECT_EQ(rig.pty.readWritten(), "");
    EXPECT_EQ(rig.op.messages.size(), 1u);
}

TEST(SingleFeatureTests, EmptyPortNameTracesButSendsAndShowsNothing) {
    ConsoleRig rig;
    rig.op.port.clear();
    // conexao is set true first, so the check below can tell that an empty port name leaves it
    // untouched.
    rig.console.conexao = true;
    rig.console.btQrSAT1();
    rig.console.btCod1d128Click();
    EXPECT_TRUE(rig.op.messages.empty());
    EXPECT_TRUE(rig.console.conexao) << "an empty name leaves conexao as it was";
    EXPECT_FALSE(rig.op.trace.empty());
}

TEST(SingleFeatureTests, InvertidoWithoutAPortGoesToTheDefaultErrorReport) {
    ConsoleRig rig;
    rig.op.port.clear();
    rig.op.trace = {u"kept"};
    // The IoError leaves the click instead of becoming a message box. The unchanged trace shows
    // that the throw comes before the panel is touched.
    EXPECT_THROW(rig.console.Button7Click(), IoError);
    EXPECT_TRUE(rig.op.messages.empty());
    EXPECT_EQ(rig.op.trace, std::vector<Text16>{u"kept"});
}

TEST(SingleFeatureTests, ClearOptionDecidesWhetherBlocksAccumulate) {
    ConsoleRig rig;
    // With no port, nothing is sent and only the panel is checked.
    rig.op.port.clear();
    rig.console.btTextoNegritoClick();
    rig.console.btTextoNegritoClick();
    // One Negrito press writes two seven-line blocks. With the default option, the second press
    // replaces the first press's 14 lines.
    EXPECT_EQ(rig.op.trace.size(), 14u) << "two blocks of seven lines";
    rig.console.limparMemo = false;
    rig.console.btTextoNegritoClick();
    // With clearing off, the third press adds its 14 lines to the 14 already there.
    EXPECT_EQ(rig.op.trace.size(), 28u);
    // Cut, drawer and logo clear the panel whatever the option says.
    rig.console.btGavetaClick();
    EXPECT_EQ(rig.op.trace.size(), 7u);
}

TEST(SingleFeatureTests, UnknownPrinterAddsOneErrorLinePerJob) {
    ConsoleRig rig;
    rig.useSpooler("VQ371-No-Such-Printer");
    rig.console.btCod1d128Click();
    std::vector<std::size_t> errorLines;
    for (std::size_t i = 0; i < rig.op.trace.size(); ++i)
        if (rig.op.trace[i] == u"Erro: Impressora não encontrada")
            errorLines.push_back(i);
    // After the first separator, after the second separator, after the last block.
    EXPECT_EQ(errorLines, (std::vector<std::size_t>{29, 38, 46}));
    EXPECT_EQ(rig.console.DescricaoAnsiString, "Exemplo CODE128C. Altura: 50\n")
        << "no line end is added when the printer did not open";
}

TEST(SingleFeatureTests, SpoolerJobLeavesTheLineEndAndTheFeedInTheSlots) {
    ConsoleRig rig;
    CupsQueue queue;
    rig.useSpooler(queue.name());
    rig.console.btTextoNormalClick();
    // Waiting for the document makes sure the job has finished before the console's slots are
    // read.
    queue.waitForDocuments(1);
    EXPECT_EQ(rig.console.DescricaoAnsiString, "Impressao de texto Normal\n");
    // The command slot is left holding the 13 line feeds of the closing feed.
    EXPECT_EQ(rig.console.ComandoAnsiString, std::string(13, '\n'));
}

// The queue the box shows goes first: an earlier pick the box no longer shows is never used.
TEST(SingleFeatureTests, PrinterTypedOverAnEarlierPickGetsTheJob) {
    ConsoleRig rig;
    CupsQueue picked;
    CupsQueue typed;
    rig.useSpooler(picked.name());
    rig.op.port = fromUtf8(typed.name());
    rig.console.btTextoNormalClick();
    EXPECT_EQ(typed.waitForDocuments(1).size(), 1u);
    EXPECT_TRUE(picked.jobs().empty());
    // The pick made through the list is still recorded, yet the job follows the name typed into
    // the box.
    EXPECT_EQ(rig.console.driverselecionado, fromUtf8(picked.name()));
}

} // namespace
} // namespace vq371::test
