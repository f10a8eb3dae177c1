// Time of one status reading against a printer that answers at once, next to the time the same
// bytes take through the pty without the console.
#include <benchmark/benchmark.h>

#include "channels/PosixComPorts.h"
#include "console/Console.h"
#include "emulator/doubles/VirtualPrinter.h"
#include "printer/CodePage.h"
#include "status/PosixSerialLink.h"
#include "support/Spoolers.h"

namespace vq371 {
namespace {

class BenchOperator : public ConsoleOperator {
public:
    explicit BenchOperator(Text16 port) : port_(std::move(port)) {}
    Text16 portName() override { return port_; }
    void showMessage(const Text16&, const Text16&) override {}
    void appendTraceLine(const Text16&) override {}
    void clearTrace() override {}
    Text16 alturaText() override { return u"50"; }
    Text16 compText() override { return u"2"; }
    Text16 logoText() override { return u"1"; }
    void setStatusLabel(StatusLabel, const Text16&) override {}

private:
    Text16 port_;
};

void FullReading(benchmark::State& state) {
    emu::VirtualPrinter printer;
    BenchOperator op(fromUtf8(printer.portPath()));
    PosixComPorts ports;
    test::EmptySpooler spooler;
    PosixSerialLinks links;
    Console console(op, ports, spooler, links);
    console.FormCreate();
    for (auto _ : state) {
        if (!console.VerificaStatus()) {
            state.SkipWithError("the printer did not answer every query");
            return;
        }
    }
}
BENCHMARK(FullReading)->Unit(benchmark::kMillisecond)->UseRealTime();

// One open of the port, the first job, the four queries with their answers, the summary.
void SameBytesThroughThePty(benchmark::State& state) {
    emu::VirtualPrinter printer;
    const Text16 port = fromUtf8(printer.portPath());
    const std::string firstJob = "\x1B\x61\x30\r\nLendo Status...\r\n";
    const std::string queries[] = {"\x10\x04\x01", "\x10\x04\x02", "\x10\x04\x02", "\x10\x04\x04"};
    const std::string summary = "Pulso/Gaveta: Fechada/Sem\r\nBotao Feed: OFF\r\nTampa: "
                                "Fechada\r\nPapel: Com Papel\r\n" +
                                std::string(10, '\n') + "\r\n";
    for (auto _ : state) {
        PosixSerialLink link;
        link.connect(port);
        link.sendString(firstJob);
        for (const std::string& query : queries) {
            link.sendString(query);
            if (!link.recvByte(500)) {
                state.SkipWithError("the printer did not answer");
                return;
            }
        }
        link.sendString(summary);
    }
}
BENCHMARK(SameBytesThroughThePty)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vq371
