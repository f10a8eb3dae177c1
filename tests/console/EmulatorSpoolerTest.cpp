// The coupon through the real cupsd to the virtual printer listening on TCP, as a printer with
// an Ethernet port would receive it.
#include <gtest/gtest.h>

#include "ButtonCases.h"
#include "ConsoleFixture.h"
#include "emulator/doubles/TcpPrinter.h"

namespace vq371::test {
namespace {

TEST(VirtualPrinterOverCups, ReceivesTheCouponWhole) {
    emu::TcpPrinter printer;
    const std::string queue = "VQ371-Emulator-" + std::to_string(::getpid());
    ASSERT_EQ(runCommand({"lpadmin", "-p", queue, "-E", "-v",
                          "socket://127.0.0.1:" + std::to_string(printer.port())})
                  .status,
              0);
    ConsoleRig rig;
    rig.useSpooler(queue);

    rig.console.Button2Click();

    const bool arrived = printer.waitForJobs(1, std::chrono::seconds(30));
    runCommand({"lpadmin", "-x", queue});
    ASSERT_TRUE(arrived);
    const std::vector<std::string> jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    for (const ButtonCase& c : buttonCases()) {
        if (c.objectName == "Button2" && c.channel == Channel::Spooler && c.altura == u"50") {
            EXPECT_EQ(describeMismatch(c.documents.at(0), jobs[0]), "");
        }
    }
    EXPECT_TRUE(printer.unknownOffsets().empty());
    EXPECT_TRUE(rig.op.trace.size() == std::size_t{5} * 7)
        << "no error line: " << rig.op.traceText();
}

} // namespace
} // namespace vq371::test
