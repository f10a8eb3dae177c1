// "Ler Status" against the virtual printer on a real pty: labels, messages, trace, exact bytes.
#include <array>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "channels/IoError.h"
#include "channels/PosixComPorts.h"
#include "console/Console.h"
#include "emulator/doubles/VirtualPrinter.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/FakeOperator.h"
#include "support/Pty.h"
#include "support/Spoolers.h"
#include "support/SpyPorts.h"

namespace vq371::test {
namespace {

using Labels = std::array<Text16, 4>; // Pulso, Feed, Tampa, Papel
// Fixes the index order shared by Labels, labels() and the summary's headings; all three must
// agree.
constexpr std::array kLabelOrder{StatusLabel::Pulso, StatusLabel::Feed, StatusLabel::Tampa,
                                 StatusLabel::Papel};

// What the printer must receive in one reading: the first job, the queries, the summary.
std::string firstJob(char alignment) {
    // Given console.opJustify = 49, the alignment is the character '1', so every expected reading
    // begins with ESC a '1'.
    return std::string("\x1B\x61") + alignment + "\r\nLendo Status...\r\n";
}

// Each DLE EOT n query is three bytes: 12 bytes with the paper query, 9 without it; n = 2 is sent
// twice, once for the feed button and once for the lid.
std::string queries(bool paperQueried) {
    return paperQueried ? "\x10\x04\x01\x10\x04\x02\x10\x04\x02\x10\x04\x04"
                        : "\x10\x04\x01\x10\x04\x02\x10\x04\x02";
}

// One heading and narrowed label per line, with CRLF, in kLabelOrder order, then ten line feeds
// and a final CRLF.
std::string summary(const Labels& texts) {
    const char* headings[] = {"Pulso/Gaveta: ", "Botao Feed: ", "Tampa: ", "Papel: "};
    std::string bytes;
    for (std::size_t i = 0; i < texts.size(); ++i)
        bytes += headings[i] + narrow(texts[i]) + "\r\n";
    return bytes + std::string(10, '\n') + "\r\n";
}

std::string readingBytes(char alignment, bool paperQueried, const Labels& texts) {
    return firstJob(alignment) + queries(paperQueried) + summary(texts);
}

// Seven trace lines per query: a blank line, the function, the description, the hex codes, a blank
// line, the decimal codes and a blank line.
std::vector<Text16> block(const Text16& description, const Text16& hex, const Text16& decimal) {
    return {u"",
            u"Função - DLE EOT n",
            u"Descrição - " + description,
            u"Codigo Hexa   : " + hex,
            u"",
            u"Codigo Decimal: " + decimal,
            u""};
}

// Four blocks with a 117-dash separator between each pair, 4 * 7 + 3 = 31 lines; the lid block
// repeats the feed's codes 10 04 02.
std::vector<Text16> readingTrace() {
    const Text16 separator(117, u'-');
    std::vector<Text16> lines;
    auto add = [&lines](const std::vector<Text16>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
    };
    add(block(u"Status Pulso/Gaveta", u" 10 04 01", u" 16 4 1"));
    lines.push_back(separator);
    add(block(u"Status Botão Feed", u" 10 04 02", u" 16 4 2"));
    lines.push_back(separator);
    add(block(u"Status Tampa", u" 10 04 02", u" 16 4 2"));
    lines.push_back(separator);
    add(block(u"Status Papel", u" 10 04 04", u" 16 4 4"));
    return lines;
}

// Hands out links that forward to a real PosixSerialLink and log "connect link" and "free link"
// into the fixture's event list, beside the port's own open and close events.
class RecordedLinks : public SerialLinks {
public:
    explicit RecordedLinks(std::vector<std::string>& events) : events_(events) {}
    std::optional<Text16> connectTo; // a name the link gets instead of the operator's

    std::unique_ptr<SerialLink> create() override {
        return std::make_unique<Link>(events_, connectTo);
    }

private:
    struct Link : SerialLink {
        Link(std::vector<std::string>& log, std::optional<Text16> name)
            : events(log), connectTo(std::move(name)) {}
        // Logged on destruction so the tests can check that the link is gone before the summary
        // reopens the port.
        ~Link() override { events.emplace_back("free link"); }
        bool connect(const Text16& name) override {
            events.emplace_back("connect link");
            // With connectTo set, the operator's port name is ignored, which lets a test make only
            // the link fail.
            return real.connect(connectTo.value_or(name));
        }
        void purge() override { real.purge(); }
        void sendString(std::string_view bytes) override { real.sendString(bytes); }
        std::optional<std::uint8_t> recvByte(int timeoutMs) override {
            return real.recvByte(timeoutMs);
        }
        std::vector<std::string>& events;
        std::optional<Text16> connectTo;
        PosixSerialLink real;
    };

    // Refers to the fixture's events, which are declared before links and so are constructed
    // first.
    std::vector<std::string>& events_;
};

class StatusReading : public ::testing::Test {
protected:
    // Openings are counted from 1, so failingOpen = 0 never matches and no open fails unless a
    // test asks for it.
    StatusReading() {
        // Opens and closes of the port written down, and an open that fails on request.
        ports.beforeOpen = [this](int opening) {
            events.emplace_back("open port");
            if (opening == failingOpen)
                throw IoError(toUtf8(op.port), "unplugged");
        };
        ports.afterClose = [this](int) { events.emplace_back("close port"); };
        console.FormCreate();
        // 49 is the character '1', the alignment byte that firstJob('1') expects.
        console.opJustify = 49;
        // Preset so a label the reading never touched shows "Não lido", which differs from "Sem
        // resposta".
        for (StatusLabel label : kLabelOrder)
            op.labels[label] = u"Não lido";
    }

    // Emplacing replaces any earlier printer and points the operator's port at the new printer's
    // pty.
    void plugPrinter(emu::PrinterState state = {}, emu::Faults faults = {}) {
        printer.emplace(state, faults);
        op.port = fromUtf8(printer->portPath());
    }

    // at() throws if the console removed a label instead of setting it.
    Labels labels() const {
        Labels shown;
        for (std::size_t i = 0; i < kLabelOrder.size(); ++i)
            shown[i] = op.labels.at(kLabelOrder[i]);
        return shown;
    }

    // Members are built in this order: events, op, ports and links must exist before console,
    // which keeps references to them.
    std::vector<std::string> events;
    FakeOperator op;
    PosixComPorts realPorts;
    SpyPorts ports{realPorts};
    int failingOpen = 0;   // 1-based; 0: none
    UnusedSpooler spooler; // the reading never uses it, whatever channel is chosen
    RecordedLinks links{events};
    Console console{op, ports, spooler, links};
    // Optional, so each test chooses the printer's state and faults, or uses a scripted printer
    // instead.
    std::optional<emu::VirtualPrinter> printer;
};

const Labels kUnread{u"Não lido", u"Não lido", u"Não lido", u"Não lido"};
const Labels kNoAnswer{u"Sem resposta", u"Sem resposta", u"Sem resposta", u"Sem resposta"};
const Message kSuccess{u"Status lido com sucesso!", u""};

// Full readings ----------------------------------------------------------------------------------

struct ReadingCase {
    const char* name;
    emu::PrinterState state;
    emu::Faults faults;
    Labels labels;
    // False only when the lid is open, where the paper query is skipped and its label shows "-".
    bool paperQueried;
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.name;
}

const Labels kAllClear{u"Fechada/Sem", u"OFF", u"Fechada", u"Com Papel"};

// clang-format off
const ReadingCase kReadings[] = {
    {"AnswersOf16_12_12_12", {}, {}, kAllClear, true},
    {"DrawerOpen12", {.drawerOpen = true}, {}, {u"Aberta", u"OFF", u"Fechada", u"Com Papel"}, true},
    {"FeedPressed1A", {.feedPressed = true}, {}, {u"Fechada/Sem", u"ON", u"Fechada", u"Com Papel"}, true},
    {"LidOpen36SkipsThePaperQuery", {.lidOpen = true}, {}, {u"Fechada/Sem", u"OFF", u"Aberta", u"-"}, false},
    {"PaperNearEnd1EStillHasPaper", {.paper = emu::Paper::NearEnd}, {}, kAllClear, true},
    {"PaperOut72", {.paper = emu::Paper::Out}, {}, {u"Fechada/Sem", u"OFF", u"Fechada", u"Sem Papel"}, true},
    // The double's extra byte 7A, read as the next answer, would turn three labels around.
    {"OnlyTheFirstByteOfALongerAnswerCounts", {}, {.extraBytes = 3}, kAllClear, true},
    // Halfway through the 500 ms wait: well after the wait began, well before it ends.
    {"AnswerHalfwayThroughTheWaitIsStillRead", {}, {.answerDelayMs = 250}, kAllClear, true},
};
// clang-format on

class FullReading : public StatusReading, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(FullReading, ShowsLabelsPrintsSummaryAndReportsSuccess) {
    const ReadingCase& c = GetParam();
    plugPrinter(c.state, c.faults);

    console.btStatusClick();

    EXPECT_EQ(labels(), c.labels);
    // The whole line is compared: first job, queries and summary, with the labels the console
    // showed.
    EXPECT_EQ(printer->receivedWhenQuiet(), readingBytes('1', c.paperQueried, c.labels));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, kSuccess.text);
    EXPECT_EQ(op.messages[0].details, kSuccess.details);
    // A successful reading leaves conexao set.
    EXPECT_TRUE(console.conexao);
}

INSTANTIATE_TEST_SUITE_P(Printer, FullReading, ::testing::ValuesIn(kReadings),
                         [](const auto& row) { return std::string(row.param.name); });

// Answers each query with the next byte of a script, for answers the double has no state for.
class ScriptedPrinter {
public:
    // The thread reads the first job, then for each byte of the script reads one 3-byte query and
    // writes that byte back; it sends nothing it was not asked for.
    explicit ScriptedPrinter(std::string answers)
        : thread_([this, answers = std::move(answers)] {
              received_ = pty_.readExactly(firstJob('1').size());
              for (char answer : answers) {
                  received_ += pty_.readExactly(3);
                  pty_.write(std::string(1, answer));
              }
          }) {}
    // Joins only if received() has not already done so.
    ~ScriptedPrinter() {
        if (thread_.joinable())
            thread_.join();
    }
    ScriptedPrinter(const ScriptedPrinter&) = delete;
    ScriptedPrinter& operator=(const ScriptedPrinter&) = delete;

    Text16 portName() const { return fromUtf8(pty_.slavePath()); }
    // Called once the reading is over: the summary is then already on the line.
    std::string received() {
        // Joined before received_ is read, so the thread's writes are complete; a second call
        // would throw, as the thread is then no longer joinable.
        thread_.join();
        return received_ + pty_.readWritten();
    }

private:
    // Declared before thread_, so the pty and received_ exist when the thread starts.
    PtyPair pty_;
    std::string received_;
    std::thread thread_;
};

TEST_F(StatusReading, PaperIsMissingBy72WhateverTheNearEndBitsSay) {
    // The fourth byte answers the paper query.
    ScriptedPrinter scripted("\x16\x12\x12\x7E");
    op.port = scripted.portName();

    console.btStatusClick();

    const Labels expected{u"Fechada/Sem", u"OFF", u"Fechada", u"Sem Papel"};
    EXPECT_EQ(labels(), expected);
    EXPECT_EQ(scripted.received(), readingBytes('1', true, expected));
}

// Readings without answers -------------------------------------------------------------------

TEST_F(StatusReading, PrinterThatNeverAnswersIsNotReadAsStatusZero) {
    plugPrinter({}, {.noAnswer = true});

    console.btStatusClick();

    EXPECT_EQ(labels(), kNoAnswer);
    // The summary is still sent, with "Sem resposta" in every line.
    EXPECT_EQ(printer->receivedWhenQuiet(), readingBytes('1', true, kNoAnswer))
        << "the summary must still be printed";
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(StatusReading, LinkThatCannotOpenSendsNoQueryAndReadsNoStatus) {
    plugPrinter();
    // The link connects to a missing device, so no query is sent, while the port still carries the
    // first job and the summary.
    links.connectTo = u"/dev/vq371-no-such-port";

    console.btStatusClick();

    EXPECT_EQ(labels(), kNoAnswer);
    EXPECT_EQ(printer->receivedWhenQuiet(), firstJob('1') + summary(kNoAnswer));
    EXPECT_TRUE(op.messages.empty());
}

// A printer that answers late, with paper out and the feed button pressed: an answer that comes
// after its 500 ms wait must not be read as the answer to the query after it.
struct LateCase {
    const char* name;
    int answerDelayMs;
    Labels labels;
    bool answered;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

const Labels kFeedPressedPaperOut{u"Fechada/Sem", u"ON", u"Fechada", u"Sem Papel"};

// 400 ms falls inside the 500 ms wait, so all four answers are read; at 600 and 1200 ms every
// answer comes too late, and no label is set from a late byte.
const LateCase kLateCases[] = {
    {"AnswersAt400ms", 400, kFeedPressedPaperOut, true},
    {"AnswersAt600ms", 600, kNoAnswer, false},
    {"AnswersAt1200ms", 1200, kNoAnswer, false},
};

class LatePrinter : public StatusReading, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LatePrinter, ShowsTheAnswersInTimeAndSemRespostaForTheRest) {
    const LateCase& c = GetParam();
    plugPrinter({.paper = emu::Paper::Out, .feedPressed = true},
                {.answerDelayMs = c.answerDelayMs});

    console.btStatusClick();

    EXPECT_EQ(labels(), c.labels);
    // The printer is still busy with its late answers when the summary arrives.
    const std::string expected = readingBytes('1', true, c.labels);
    // The quiet window is answerDelayMs + 300, 900 ms for the 600 ms case, longer than the gap
    // between late answers, so a pause between them is not taken for the end of the line.
    EXPECT_TRUE(printer->waitForReceived(expected.size(), std::chrono::seconds(30)));
    EXPECT_EQ(printer->receivedWhenQuiet(std::chrono::milliseconds(c.answerDelayMs + 300),
                                         std::chrono::seconds(30)),
              expected);
    // The success message appears only when the answers came in time.
    EXPECT_EQ(op.messages.size(), c.answered ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(AnswerDelay, LatePrinter, ::testing::ValuesIn(kLateCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Readings that stop early --------------------------------------------------------------------

TEST_F(StatusReading, EmptyPortNameOnlyTraces) {
    op.port.clear();
    console.conexao = true;

    // Called directly; it returns false with an empty port name, yet still writes the trace.
    EXPECT_FALSE(console.VerificaStatus());

    EXPECT_EQ(op.trace, readingTrace());
    EXPECT_EQ(labels(), kUnread);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(events, std::vector<std::string>{}) << "nothing may be opened";
    EXPECT_TRUE(console.conexao);
}

TEST_F(StatusReading, PortThatCannotBeOpenedShowsTheMessageOnly) {
    op.port = u"/dev/vq371-no-such-port";
    console.conexao = true;

    // The message is the only effect: the labels stay unread, conexao becomes false and only the
    // one failed open is recorded.
    console.btStatusClick();

    EXPECT_EQ(op.trace, readingTrace());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, u"Porta COM incorreta!");
    EXPECT_EQ(labels(), kUnread);
    EXPECT_FALSE(console.conexao);
    EXPECT_EQ(events, std::vector<std::string>{"open port"}) << "no link may be opened";
}

class TraceClearing : public StatusReading, public ::testing::WithParamInterface<bool> {};

TEST_P(TraceClearing, ClearsOrAppendsAsLimparMemoSays) {
    const bool limparMemo = GetParam();
    op.trace = {u"earlier line"};
    console.limparMemo = limparMemo;

    // The same trace is written whatever happens to the port, so only the clearing differs between
    // the two cases.
    console.VerificaStatus();

    std::vector<Text16> expected = readingTrace();
    if (!limparMemo)
        expected.insert(expected.begin(), u"earlier line");
    EXPECT_EQ(op.trace, expected);
}

INSTANTIATE_TEST_SUITE_P(LimparMemo, TraceClearing, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Clears" : "Appends"; });

// The port and the link -------------------------------------------------------------------------

TEST_F(StatusReading, LinkIsFreedBeforeTheSummaryOpensThePort) {
    plugPrinter();
    const int openBefore = descriptorsOpenOn(printer->portPath());

    console.btStatusClick();

    // The first job opens and closes the port, the link then connects and is freed, and only after
    // that does the summary open the port again.
    EXPECT_EQ(events, (std::vector<std::string>{"open port", "close port", "connect link",
                                                "free link", "open port", "close port"}));
    // All descriptors on the pty are released once the reading ends.
    EXPECT_EQ(descriptorsOpenOn(printer->portPath()), openBefore);
}

TEST_F(StatusReading, ReadsThroughThePortEvenWithTheSpoolerChosen) {
    plugPrinter();
    // 1 chooses the spooler; the reading still writes to the port, never calls the spooler and
    // leaves formaEnvio as it was.
    console.formaEnvio = 1;

    console.btStatusClick();

    EXPECT_EQ(printer->receivedWhenQuiet(), readingBytes('1', true, kAllClear));
    EXPECT_EQ(spooler.calls, 0);
    EXPECT_EQ(console.formaEnvio, 1);
}

TEST_F(StatusReading, FailingSummaryReachesTheCallerAfterTheLabels) {
    plugPrinter();
    // The second opening is the summary's, so the labels are already set when the IoError reaches
    // the caller, and no message is shown.
    failingOpen = 2;

    EXPECT_THROW(console.btStatusClick(), IoError);

    EXPECT_EQ(labels(), kAllClear);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"open port", "close port", "connect link",
                                                "free link", "open port"}));
}

} // namespace
} // namespace vq371::test
