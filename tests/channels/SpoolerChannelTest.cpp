// The spooler channel end to end: dispatch() through CupsSpooler and cupsd to a raw queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cups/cups.h>

#include "channels/ChannelTestSupport.h"
#include "channels/CupsSpooler.h"
#include "channels/Dispatch.h"
#include "printer/CodePage.h"
#include "support/CupsQueue.h"
#include "support/FakeChannelOperator.h"

namespace vq371 {
namespace {

using namespace std::chrono_literals;
using test::UsualCase;
using namespace std::string_literals;
using test::showBytes;

// Thirteen line feeds, which every expected spooler document in this file ends with.
const std::string kSpoolerFeed(13, '\n');

// Runs dispatch against a real CUPS queue from test::CupsQueue, with CupsSpooler as the spooler
// and test::UnusedPorts as the COM ports.
class SpoolerChannel : public testing::Test {
protected:
    // With formaEnvio at 1 and op.port holding the queue's name, the tests here expect every job
    // to reach the queue as a document.
    SpoolerChannel() {
        state.formaEnvio = 1;
        op.port = fromUtf8(queue.name());
    }

    // Returns the DispatchResult so that tests can check spoolerOpened.
    DispatchResult run(const Job& job) { return dispatch(job, state, ports, spooler, op); }

    test::CupsQueue queue;
    CupsSpooler spooler;
    test::FakeChannelOperator op;
    ChannelState state;
    test::UnusedPorts ports;
};

class SpoolerUsualJob : public SpoolerChannel, public testing::WithParamInterface<UsualCase> {};

// Each row must become exactly one document: the row's expected bytes followed by the feed, titled
// "Minha impressão". An empty trace means that no error was traced.
TEST_P(SpoolerUsualJob, IsOneRawDocumentNamedMinhaImpressao) {
    const UsualCase& c = GetParam();

    const DispatchResult result = run(test::usualJob(c.n, c.description, c.command));

    EXPECT_TRUE(result.spoolerOpened);
    EXPECT_TRUE(op.trace.empty()) << op.traceText();
    // Waits for the scheduler to deliver the document, then returns whatever arrived. The size
    // check that follows catches a shortfall.
    const auto documents = queue.waitForDocuments(1);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(showBytes(documents[0]), showBytes(c.expected + kSpoolerFeed));
    EXPECT_EQ(queue.jobTitles(), std::vector<std::string>{"Minha impressão"});
}

// The "s" literals keep the embedded \0 and \377. The rows show that the spooler channel passes
// CR, LF and high bytes unchanged, and that a description already ending in LF still gets one
// more.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpoolerUsualJob,
    testing::Values(UsualCase{"Centred", 0x31, "Impressao de texto Negrito", "\x1B!\x08Negrito",
                              "\x1B\x61\x31Impressao de texto Negrito\n\x1B!\x08Negrito"},
                    UsualCase{"LineControlBytesInCommand", 0x32, "Sele\xE7\xE3o", "A\nB\rC\0D\377"s,
                              "\x1B\x61\x32Sele\xE7\xE3o\nA\nB\rC\0D\377"s},
                    // A write of nothing must not end the document before the feed.
                    UsualCase{"EmptyCommand", 0x30, "Vazio", "", "\x1B\x61\x30Vazio\n"},
                    UsualCase{"DescriptionEndingInLf", 0x30, "Linha\n", "K",
                              "\x1B\x61\x30Linha\n\nK"}),
    [](const testing::TestParamInfo<UsualCase>& test) { return test.param.label; });

// Two dispatches with no waiting between them. Both documents must arrive, compared regardless of
// order.
TEST_F(SpoolerChannel, TwoJobsInARowMakeTwoDocuments) {
    run(test::usualJob(0x30, "um", "1"));
    run(test::usualJob(0x32, "dois", "2"));

    const auto documents = queue.waitForDocuments(2);
    ASSERT_EQ(documents.size(), 2u);
    // Each job is its own connection to the printer; their order is the scheduler's.
    std::vector<std::string> got = {showBytes(documents[0]), showBytes(documents[1])};
    // The literal is split after \x32 because 'd' is a hex digit and would otherwise be read into
    // the escape.
    std::vector<std::string> want = {showBytes("\x1B\x61\x30um\n1" + kSpoolerFeed),
                                     showBytes("\x1B\x61\x32"
                                               "dois\n2" +
                                               kSpoolerFeed)};
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(queue.jobTitles(), (std::vector<std::string>{"Minha impressão", "Minha impressão"}));
}

// The test queue must be among the listed names, and openPrinter must return non-null for every
// listed name.
TEST_F(SpoolerChannel, ListsTheQueueAndOpensEveryNameItLists) {
    const std::vector<Text16> names = spooler.printerNames();
    EXPECT_NE(std::find(names.begin(), names.end(), fromUtf8(queue.name())), names.end());
    for (const Text16& name : names)
        EXPECT_NE(spooler.openPrinter(name), nullptr) << toUtf8(name);
}

// --- Printers that cannot be opened ----------------------------------------------------------

enum class Unknown { NoSuchPrinter, Empty, OtherCase };

class SpoolerUnknownPrinter : public SpoolerChannel, public testing::WithParamInterface<Unknown> {};

// Three port names that match no printer. Each must trace "Impressora não encontrada", show no
// message and create no CUPS job. OtherCase shows that matching queue names is case-sensitive.
TEST_P(SpoolerUnknownPrinter, TracesImpressoraNaoEncontradaAndSendsNothing) {
    switch (GetParam()) {
    case Unknown::NoSuchPrinter:
        op.port = u"VQ371-No-Such-Printer";
        break;
    case Unknown::Empty:
        // Were the empty name passed on as "no name", CUPS would pick the default printer,
        // which this environment variable makes our queue.
        ::setenv("PRINTER", queue.name().c_str(), 1);
        // The PRINTER variable set just above makes the test queue the default, so a document in
        // it would show that the empty name reached CUPS.
        op.port.clear();
        break;
    case Unknown::OtherCase: {
        std::string lower = queue.name();
        // The char goes through unsigned char because std::tolower is undefined for negative
        // values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        op.port = fromUtf8(lower);
        break;
    }
    }

    // PRINTER is removed right after the run so that later tests in the process do not inherit it.
    const DispatchResult result = run(test::usualJob(0x30, "D", "K"));
    ::unsetenv("PRINTER");

    EXPECT_FALSE(result.spoolerOpened);
    EXPECT_EQ(op.traceText(), "Erro: Impressora não encontrada\n");
    EXPECT_TRUE(op.messages.empty());
    EXPECT_TRUE(queue.jobs().empty());
}

// The return after the switch gives a value outside the enum a name too.
std::string unknownName(Unknown u) {
    switch (u) {
    case Unknown::NoSuchPrinter:
        return "NoSuchPrinter";
    case Unknown::Empty:
        return "Empty";
    case Unknown::OtherCase:
        return "OtherCase";
    }
    return "Unknown";
}
void PrintTo(Unknown u, std::ostream* os) {
    *os << unknownName(u);
}

INSTANTIATE_TEST_SUITE_P(Names, SpoolerUnknownPrinter,
                         testing::Values(Unknown::NoSuchPrinter, Unknown::Empty,
                                         Unknown::OtherCase),
                         [](const testing::TestParamInfo<Unknown>& test) {
                             return unknownName(test.param);
                         });

// --- Queues that hold jobs back --------------------------------------------------------------

enum class Held { Stopped, Rejecting };

class SpoolerHeldQueue : public SpoolerChannel, public testing::WithParamInterface<Held> {};

// A stopped queue and a rejecting queue must each be traced with the reason passed to disable or
// reject. No message is shown and no job is queued.
TEST_P(SpoolerHeldQueue, TracesTheFailureAndQueuesNothing) {
    std::string reason;
    if (GetParam() == Held::Stopped) {
        queue.disable("tampa aberta");
        reason = "the printer is stopped (tampa aberta)";
    } else {
        queue.reject("sem papel");
        reason = "the printer is not accepting jobs (sem papel)";
    }

    run(test::usualJob(0x30, "held", "1"));

    EXPECT_EQ(op.traceText(), "Erro: falha ao imprimir em " + queue.name() + ": " + reason + "\n");
    EXPECT_TRUE(op.messages.empty());
    EXPECT_TRUE(queue.jobs().empty());

    // Once the queue takes jobs again, only the next job is printed.
    if (GetParam() == Held::Stopped)
        queue.enable();
    else
        queue.accept();
    // After the queue is re-enabled or accepting again, exactly one document must arrive. It is
    // this job's; the held job was never kept.
    run(test::usualJob(0x31, "next", "2"));
    const auto documents = queue.waitForDocuments(1);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(showBytes(documents[0]), showBytes("\x1B\x61\x31next\n2" + kSpoolerFeed));
}

std::string heldName(Held h) {
    return h == Held::Stopped ? "Stopped" : "Rejecting";
}
void PrintTo(Held h, std::ostream* os) {
    *os << heldName(h);
}

INSTANTIATE_TEST_SUITE_P(States, SpoolerHeldQueue, testing::Values(Held::Stopped, Held::Rejecting),
                         [](const testing::TestParamInfo<Held>& test) {
                             return heldName(test.param);
                         });

// A printer dropped after startDocument and a write, without finishing, must leave one CUPS job,
// in the cancelled state. The dispatch that follows still yields exactly one document, holding
// only its own bytes.
TEST_F(SpoolerChannel, DocumentLeftUnfinishedIsCancelled) {
    {
        auto printer = spooler.openPrinter(fromUtf8(queue.name()));
        ASSERT_NE(printer, nullptr);
        printer->startDocument(kDocumentTitle);
        printer->write("never printed");
    }
    const auto jobs = queue.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);

    run(test::usualJob(0x30, "D", "K"));
    const auto documents = queue.waitForDocuments(1);
    ASSERT_EQ(documents.size(), 1u);
    // The literal is split because 'D' is a hex digit and would be swallowed into \x30.
    EXPECT_EQ(showBytes(documents[0]), showBytes("\x1B\x61\x30"
                                                 "D\nK" +
                                                 kSpoolerFeed));
}

} // namespace
} // namespace vq371
