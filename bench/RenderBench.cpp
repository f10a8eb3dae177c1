// Receipt rendering speed: the "Cupom Fiscal" job and every generator fixture parsed, drawn and
// written as PNG, and the share of that time the PNG encoder takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ButtonCases.h"
#include "ConsoleJobs.h"
#include "emulator/device/Session.h"
#include "emulator/protocol/Parser.h"
#include "emulator/record/JobTranscript.h"
#include "emulator/render/JobRenderer.h"
#include "emulator/render/Png.h"

namespace {

using namespace vq371;
using Clock = std::chrono::steady_clock;

// The coupon exactly as the console sends it on the COM channel.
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

emu::RenderedJob renderCoupon() {
    emu::JobRenderer renderer(glyphs(), {});
    renderer.feed(couponStream());
    return renderer.endJob();
}

// The whole way from bytes to PNG files' contents; png_share is the encoder's part of it.
void BM_CouponToPng(benchmark::State& state) {
    glyphs();
    double encoding = 0, total = 0;
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const emu::RenderedJob job = renderCoupon();
        const auto rendered = Clock::now();
        pngBytes = 0;
        for (const emu::Page& page : job.pages)
            pngBytes += emu::encodePng(page.image).size();
        const auto done = Clock::now();
        encoding += std::chrono::duration<double>(done - rendered).count();
        total += std::chrono::duration<double>(done - start).count();
    }
    if (couponStream().empty())
        state.SkipWithError("no Cupom Fiscal case");
    state.counters["png_share"] = encoding / total;
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
}
BENCHMARK(BM_CouponToPng)->Unit(benchmark::kMillisecond);

void BM_CouponRenderOnly(benchmark::State& state) {
    glyphs();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderCoupon());
}
BENCHMARK(BM_CouponRenderOnly)->Unit(benchmark::kMillisecond);

void BM_CouponPngOnly(benchmark::State& state) {
    const emu::RenderedJob job = renderCoupon();
    for (auto _ : state)
        for (const emu::Page& page : job.pages)
            benchmark::DoNotOptimize(emu::encodePng(page.image));
    state.counters["height"] = job.pages.empty() ? 0 : job.pages[0].image.height;
}
BENCHMARK(BM_CouponPngOnly)->Unit(benchmark::kMillisecond);

// Every console job once, as one port receives them.
const std::string& consoleJobsStream() {
    static const std::string stream = [] {
        std::string all;
        for (const auto& job : emu::samples::consoleJobs())
            all += job.bytes;
        return all;
    }();
    return stream;
}

class NoListener : public emu::SessionListener {
public:
    void received(std::string_view) override {}
    void unknownAt(std::size_t) override {}
    void jobEnded(const emu::JobRecord&) override {}
};

// A port as the emulator serves it: one parser whose events go to the status answers, the
// transcript and the receipt.
void BM_PortOneParser(benchmark::State& state) {
    glyphs();
    const std::string& stream = consoleJobsStream();
    emu::Controls controls({}, {});
    NoListener listener;
    for (auto _ : state) {
        emu::JobTranscript transcript;
        emu::Printout printout(glyphs(), {});
        emu::Session session(controls, listener, {&transcript, &printout});
        session.feed(stream);
        session.endJob();
        benchmark::DoNotOptimize(transcript.endJob(stream.size()));
        benchmark::DoNotOptimize(printout.endJob());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_PortOneParser)->Unit(benchmark::kMillisecond);

// The same work as the port did it before: a parser for the transcript and a second one for
// the receipt over the same bytes.
void BM_PortTwoParsers(benchmark::State& state) {
    glyphs();
    const std::string& stream = consoleJobsStream();
    emu::Controls controls({}, {});
    NoListener listener;
    for (auto _ : state) {
        emu::JobRenderer renderer(glyphs(), {});
        emu::JobTranscript transcript;
        emu::Session session(controls, listener, {&transcript});
        session.feed(stream);
        renderer.feed(stream);
        session.endJob();
        benchmark::DoNotOptimize(transcript.endJob(stream.size()));
        benchmark::DoNotOptimize(renderer.endJob());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_PortTwoParsers)->Unit(benchmark::kMillisecond);

// Drawing the fonts once, at the emulator's start.
void BM_GlyphsAtStart(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(emu::Glyphs());
}
BENCHMARK(BM_GlyphsAtStart)->Unit(benchmark::kMillisecond);

// Every generator fixture (a stream with its manifest beside it), in name order.
std::vector<std::pair<std::string, std::string>> generatorFixtures() {
    std::vector<std::filesystem::path> manifests;
    for (const auto& entry : std::filesystem::directory_iterator(VQ371_FIXTURES))
        if (entry.path().extension() == ".json")
            manifests.push_back(entry.path());
    std::sort(manifests.begin(), manifests.end());
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::filesystem::path& manifest : manifests) {
        std::ifstream file(std::filesystem::path(manifest).replace_extension(".bin"),
                           std::ios::binary);
        out.emplace_back(manifest.stem().string(), std::string(std::istreambuf_iterator<char>(file),
                                                               std::istreambuf_iterator<char>()));
    }
    return out;
}

// A raster-heavy job: a full-width image of 576 x 2000 dots in one GS v 0.
std::string rasterStream() {
    std::string raster("\x1b@\x1dv0\x00\x48\x00\xd0\x07", 10);
    raster.resize(raster.size() + std::size_t{72} * 2000);
    for (std::size_t i = 10; i < raster.size(); ++i)
        raster[i] = static_cast<char>((i * 2654435761u) >> 13);
    return raster + std::string("\n\x1dV\x00", 4);
}

class NullSink : public emu::EventSink {
public:
    void onEvent(const emu::Event& e) override { benchmark::DoNotOptimize(e.length); }
};

using Streams = std::vector<std::string>;

std::int64_t totalSize(const Streams& streams) {
    std::size_t total = 0;
    for (const std::string& bytes : streams)
        total += bytes.size();
    return static_cast<std::int64_t>(total);
}

// A stream that could not be read must not pass for a fast one.
bool allRead(benchmark::State& state, const Streams& streams) {
    if (!streams.empty() && std::none_of(streams.begin(), streams.end(),
                                         [](const std::string& s) { return s.empty(); }))
        return true;
    state.SkipWithError("a fixture is missing or empty");
    return false;
}

// A plain copy of the same bytes, the yardstick for the parser's MB/s.
void copyBytes(benchmark::State& state, const Streams& streams) {
    std::vector<std::string> copies;
    for (const std::string& bytes : streams)
        copies.emplace_back(bytes.size(), '\0');
    for (auto _ : state) {
        for (std::size_t i = 0; i < streams.size(); ++i) {
            std::memcpy(copies[i].data(), streams[i].data(), streams[i].size());
            benchmark::DoNotOptimize(copies[i].data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * totalSize(streams));
}

// Each stream with a parser of its own, as each job would come.
void parseBytes(benchmark::State& state, const Streams& streams) {
    if (!allRead(state, streams))
        return;
    for (auto _ : state) {
        for (const std::string& bytes : streams) {
            NullSink sink;
            emu::Parser parser(sink);
            parser.feed(bytes);
            parser.finish();
        }
    }
    state.SetBytesProcessed(state.iterations() * totalSize(streams));
}

// Each stream rendered as a job of its own and its pages written as PNG; png_share is the
// encoder's part of the time, png_bytes the size of the files.
void renderBytes(benchmark::State& state, const Streams& streams) {
    if (!allRead(state, streams))
        return;
    glyphs();
    double encoding = 0, total = 0;
    std::size_t pngBytes = 0;
    for (auto _ : state) {
        pngBytes = 0;
        for (const std::string& bytes : streams) {
            const auto start = Clock::now();
            emu::JobRenderer renderer(glyphs(), {});
            renderer.feed(bytes);
            const emu::RenderedJob job = renderer.endJob();
            const auto rendered = Clock::now();
            for (const emu::Page& page : job.pages)
                pngBytes += emu::encodePng(page.image).size();
            const auto done = Clock::now();
            encoding += std::chrono::duration<double>(done - rendered).count();
            total += std::chrono::duration<double>(done - start).count();
        }
    }
    state.counters["png_share"] = total > 0 ? encoding / total : 0;
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
    state.SetBytesProcessed(state.iterations() * totalSize(streams));
}

// Parsed all together and one by one, and rendered to PNG one by one.
const bool kStreamBenchmarks = [] {
    const auto fixtures = generatorFixtures();
    Streams all;
    for (const auto& [name, bytes] : fixtures)
        all.push_back(bytes);
    benchmark::RegisterBenchmark("BM_Copy/all-fixtures", copyBytes, all);
    benchmark::RegisterBenchmark("BM_Parse/all-fixtures", parseBytes, all)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_RenderToPng/all-fixtures", renderBytes, all)
        ->Unit(benchmark::kMillisecond);
    auto named = fixtures;
    named.emplace_back("raster-576x2000", rasterStream());
    for (const auto& [name, bytes] : named) {
        benchmark::RegisterBenchmark(("BM_Parse/" + name).c_str(), parseBytes, Streams{bytes});
        benchmark::RegisterBenchmark(("BM_RenderToPng/" + name).c_str(), renderBytes,
                                     Streams{bytes})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_Copy/raster-576x2000", copyBytes,
                                 Streams{named.back().second});
    return true;
}();

} // namespace
