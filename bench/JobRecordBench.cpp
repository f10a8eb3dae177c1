// The JSON job record's cost: the coupon rendered with and without the record, the record's
// share of the whole. With --coupon, writes the coupon's bytes to standard output instead, for
// bench/render-vs-cat.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <string>
#include <string_view>

#include "ButtonCases.h"
#include "emulator/protocol/Parser.h"
#include "emulator/record/JobJson.h"
#include "emulator/render/FontInfo.h"
#include "emulator/render/JobRenderer.h"

namespace {

using namespace vq371;
using Clock = std::chrono::steady_clock;

const std::string& couponStream() {
    static const std::string stream = [] {
        for (const test::ButtonCase& c : test::buttonCases())
            if (c.name == "Cupom Fiscal" && c.channel == test::Channel::Com)
                return c.com.bytes();
        return std::string();
    }();
    return stream;
}

const emu::Glyphs& glyphs() {
    static const emu::Glyphs g;
    return g;
}

// The parser's events to the printout and, when given, to the record, as a port's session
// hands them on.
class Pipeline : public emu::EventSink {
public:
    explicit Pipeline(emu::JobJsonRecorder* record) : printout_(glyphs(), {}), record_(record) {
        printout_.setLayoutListener(record);
    }
    void onEvent(const emu::Event& e) override {
        printout_.onEvent(e);
        if (record_)
            record_->onEvent(e);
    }
    emu::RenderedJob run(std::string_view bytes) {
        emu::Parser parser(*this);
        parser.feed(bytes);
        parser.finish();
        return printout_.endJob();
    }

private:
    emu::Printout printout_;
    emu::JobJsonRecorder* record_;
};

std::string renderWithRecord(const std::vector<emu::FontFace>& fonts) {
    emu::JobJsonRecorder record;
    Pipeline pipeline(&record);
    const emu::RenderedJob job = pipeline.run(couponStream());
    return emu::formatJobJson(emu::jobJson({1, "file", emu::kPaper80Dots, fonts, {}, 0, 0, 0},
                                           record.endJob(), job, job.notes));
}

// Each iteration renders the coupon twice, without and with the record; json_share is the
// record's part of the time with it.
void BM_CouponJsonShare(benchmark::State& state) {
    glyphs();
    const std::vector<emu::FontFace> fonts = emu::describeFonts();
    double without = 0, with = 0;
    std::size_t jsonBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(Pipeline(nullptr).run(couponStream()));
        const auto plain = Clock::now();
        jsonBytes = renderWithRecord(fonts).size();
        const auto recorded = Clock::now();
        without += std::chrono::duration<double>(plain - start).count();
        with += std::chrono::duration<double>(recorded - plain).count();
    }
    if (couponStream().empty())
        state.SkipWithError("no Cupom Fiscal case");
    state.counters["json_share"] = (with - without) / with;
    state.counters["json_bytes"] = static_cast<double>(jsonBytes);
}
BENCHMARK(BM_CouponJsonShare)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--coupon") {
        std::cout << couponStream() << std::flush;
        return std::cout && !couponStream().empty() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
