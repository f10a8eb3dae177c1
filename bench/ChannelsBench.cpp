// Speed of the output channels: a usual job onto a pty, the printer list and a job through cupsd.
#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>

#include "channels/CupsSpooler.h"
#include "channels/Dispatch.h"
#include "channels/Job.h"
#include "channels/PosixComPorts.h"
#include "printer/CodePage.h"
#include "support/CupsQueue.h"
#include "support/Pty.h"
#include "support/Spoolers.h"

namespace vq371 {
namespace {

class BenchOperator : public ChannelOperator {
public:
    Text16 port;
    Text16 portName() override { return port; }
    void showMessage(const Text16& text, const Text16& details) override {
        throw std::runtime_error(toUtf8(text) + " " + toUtf8(details));
    }
    void appendTraceLine(const Text16& line) override { throw std::runtime_error(toUtf8(line)); }
};

Job usualJob() {
    Job job;
    job.pieces = {line(CommandBytes{0x1B, 0x61, 0x31}),
                  line("Impressao de texto Negrito", PieceRole::Description),
                  line("\x1B!\x08"
                       "Exemplo texto negrito"),
                  line(FeedPaperCOM(), PieceRole::Feed)};
    return job;
}

// The queue is made once: lpadmin takes longer than what is measured.
test::CupsQueue* sharedQueue(benchmark::State& state) {
    static std::optional<test::CupsQueue> queue;
    static std::string failure;
    if (!queue && failure.empty()) {
        try {
            queue.emplace();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!queue)
        state.SkipWithError(failure.c_str());
    return queue ? &*queue : nullptr;
}

// From the start of dispatch to the job's last byte read on the pty's master side.
void BM_ComUsualJob(benchmark::State& state) {
    test::PtyPair pty;
    BenchOperator op;
    op.port = fromUtf8(pty.slavePath());
    ChannelState channel;
    PosixComPorts ports;
    test::EmptySpooler spooler;
    const Job job = usualJob();
    std::size_t size = 0;
    for (const Piece& piece : job.pieces)
        size += piece.bytes.size() + 2; // every piece is a line write
    for (auto _ : state) {
        dispatch(job, channel, ports, spooler, op);
        if (pty.readExactly(size).size() != size) {
            state.SkipWithError("the job did not arrive whole");
            break;
        }
    }
}
BENCHMARK(BM_ComUsualJob)->UseRealTime();

void BM_CupsPrinterNames(benchmark::State& state) {
    if (!sharedQueue(state))
        return;
    CupsSpooler spooler;
    for (auto _ : state)
        benchmark::DoNotOptimize(spooler.printerNames());
}
BENCHMARK(BM_CupsPrinterNames)->UseRealTime();

// From the start of dispatch until the raw queue's printer has read the whole document.
void BM_CupsUsualJob(benchmark::State& state) {
    test::CupsQueue* queue = sharedQueue(state);
    if (!queue)
        return;
    BenchOperator op;
    ChannelState channel;
    channel.formaEnvio = 1;
    op.port = fromUtf8(queue->name());
    PosixComPorts ports;
    CupsSpooler spooler;
    const Job job = usualJob();
    for (auto _ : state) {
        const std::size_t before = queue->documents().size();
        dispatch(job, channel, ports, spooler, op);
        if (queue->waitForDocuments(before + 1).size() != before + 1) {
            state.SkipWithError("the document did not arrive");
            break;
        }
    }
}
BENCHMARK(BM_CupsUsualJob)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vq371
