// The sample documents' failure paths: empty port, a port that cannot open, a port that fails
// in the middle of the till report, and what the coupon leaves in the shared slots.
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "channels/IoError.h"
#include "channels/PosixComPorts.h"
#include "support/SpyPorts.h"

namespace vq371::test {
namespace {

std::size_t openDescriptors() {
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(Outros, EmptyPortNameSendsNothingAndShowsNothing) {
    ConsoleRig rig;
    rig.op.port.clear();
    rig.console.Button3Click();
    EXPECT_TRUE(rig.op.messages.empty());
    EXPECT_FALSE(rig.console.conexao);
    EXPECT_EQ(rig.op.trace.size(), 4 * 7 + 1 + 2 * 7u) << "the traces are written all the same";
}

TEST(Outros, PortThatCannotOpenShowsOneMessageAndSkipsTheReport) {
    ConsoleRig rig;
    rig.console.conexao = true;
    rig.op.port = u"/dev/vq371-no-such-port";
    EXPECT_NO_THROW(rig.console.Button3Click());
    ASSERT_EQ(rig.op.messages.size(), 1u);
    EXPECT_EQ(rig.op.messages[0].text, u"Porta COM incorreta!");
    EXPECT_FALSE(rig.console.conexao);
}

TEST(Outros, ReportFailingMidWayReachesTheDefaultErrorReport) {
    FakeOperator op;
    PtyPair pty;
    // On the second opening, the pty hangs up after five writes.
    PosixComPorts real;
    SpyPorts ports(real);
    int writes = 0;
    ports.beforeWrite = [&](int opening, std::string_view) {
        if (opening == 2 && writes++ == 5)
            pty.closeMaster();
    };
    CupsSpooler spooler;
    PosixSerialLinks serial;
    Console console(op, ports, spooler, serial);
    console.FormCreate();
    op.port = fromUtf8(pty.slavePath());

    const std::size_t descriptorsBefore = openDescriptors();
    EXPECT_THROW(console.Button3Click(), IoError);
    EXPECT_TRUE(console.conexao) << "the report only reads conexao";
    EXPECT_TRUE(op.messages.empty()) << "the gated job has no message box of its own";
    // The master is gone now; the port's descriptor must have been released all the same.
    EXPECT_EQ(openDescriptors(), descriptorsBefore - 1);
}

TEST(CupomFiscal, LeavesConexaoAndReportsAnUnopenablePortOnce) {
    ConsoleRig rig;
    rig.console.conexao = true;
    rig.op.port = u"COM";
    rig.console.Button2Click();
    ASSERT_EQ(rig.op.messages.size(), 1u);
    EXPECT_EQ(rig.op.messages[0].text, u"Porta COM incorreta!");
    EXPECT_TRUE(rig.console.conexao);
}

TEST(CupomFiscal, SpoolerDocumentLeavesTheSixFeedsInTheCommandSlot) {
    ConsoleRig rig;
    CupsQueue queue;
    rig.useSpooler(queue.name());
    rig.console.Button2Click();
    ASSERT_EQ(queue.waitForDocuments(1).size(), 1u);
    EXPECT_EQ(rig.console.ComandoAnsiString, std::string(6, '\n'));
    EXPECT_EQ(rig.console.DescricaoAnsiString, "Exemplo CODE128C. Altura: 50\n\n")
        << "the description line end is applied to the stored description";
}

} // namespace
} // namespace vq371::test
