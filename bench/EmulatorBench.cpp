// Emulator speed: parser throughput on a recording of every console job, and how soon a status
// query written to the terminal is answered.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>

#include "ConsoleJobs.h"
#include "emulator/Parser.h"
#include "emulator/Transcript.h"
#include "emulator/VirtualPrinter.h"

namespace {

using namespace vq371::emu;

// Every button's job once, in the window's order, as the pty receives them.
const std::string& recordedStream() {
    static const std::string stream = [] {
        std::string all;
        for (const auto& job : samples::consoleJobs())
            all += job.bytes;
        return all;
    }();
    return stream;
}

class CountingSink : public EventSink {
public:
    void onEvent(const Event& e) override {
        ++events;
        unknown += e.cmd == Cmd::Unknown;
    }
    std::size_t events = 0;
    std::size_t unknown = 0;
};

void BM_ParseConsoleJobs(benchmark::State& state) {
    const std::string& stream = recordedStream();
    CountingSink sink;
    for (auto _ : state) {
        Parser parser(sink);
        parser.feed(stream);
        parser.finish();
    }
    if (sink.unknown)
        state.SkipWithError("the recording holds unknown sequences");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["events"] = static_cast<double>(sink.events / state.iterations());
}
BENCHMARK(BM_ParseConsoleJobs);

// The same, with every event turned into its transcript line.
void BM_TranscribeConsoleJobs(benchmark::State& state) {
    const std::string& stream = recordedStream();
    std::size_t characters = 0;
    for (auto _ : state) {
        Transcript transcript(
            [&characters](const std::string& line) { characters += line.size(); });
        Parser parser(transcript);
        parser.feed(stream);
        parser.finish();
        transcript.flush();
    }
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_TranscribeConsoleJobs);

// From the query's last byte written on the console's side of the terminal to its answer read
// there: the console gives the printer 500 ms.
void BM_StatusAnswerOnPty(benchmark::State& state) {
    VirtualPrinter printer;
    const int fd = ::open(printer.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the terminal");
        return;
    }
    const std::string query = "\x10\x04\x01";
    for (auto _ : state) {
        if (::write(fd, query.data(), query.size()) != 3) {
            state.SkipWithError("write failed");
            break;
        }
        pollfd p{fd, POLLIN, 0};
        char answer = 0;
        if (::poll(&p, 1, 500) != 1 || ::read(fd, &answer, 1) != 1 || answer != 0x16) {
            state.SkipWithError("no answer within 500 ms");
            break;
        }
    }
    ::close(fd);
}
BENCHMARK(BM_StatusAnswerOnPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
