// Speed of the command builders and the trace block, each next to a plain copy of as many bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "printer/VQ371.h"
#include "trace/Trace.h"

namespace {

using vq371::CommandString;
using vq371::TVQ371;

// A SAT-shaped QR payload of 412 printable bytes: key|date-time|total||signature.
CommandString satPayload() {
    CommandString s = "35190111111111111111590000000000010000000019|20190101120000|10.00||";
    while (s.size() < 412)
        s += static_cast<char>(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[s.size() % 64]);
    return s;
}

const CommandString kSat = satPayload();
const CommandString k44B = "02019000000000000000099000000000000000020190";
const CommandString k44C = "01234567890123456789012345678901234567891234";

CommandString command500() {
    CommandString s;
    for (int i = 0; i < 500; ++i)
        s += static_cast<char>(i * 37);
    return s;
}
const CommandString kCmd500 = command500();

// The baseline: a fresh string holding a memcpy of n bytes.
void copyInto(benchmark::State& state, const CommandString& src, std::size_t n) {
    for (auto _ : state) {
        CommandString out(n, '\0');
        std::memcpy(out.data(), src.data(), std::min(n, src.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_Qrcode412(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TVQ371::qrcode(4, kSat));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kSat.size() + 41)));
}
void BM_Qrcode412_Copy(benchmark::State& state) {
    copyInto(state, kSat, kSat.size() + 41);
}

void BM_Cod128B44(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TVQ371::cod128B(k44B));
}
void BM_Cod128B44_Copy(benchmark::State& state) {
    copyInto(state, k44B, 56);
}

void BM_Cod128C44(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TVQ371::cod128C(k44C));
}
void BM_Cod128C44_Copy(benchmark::State& state) {
    copyInto(state, k44C, 28);
}

void BM_TraceBlock500(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vq371::traceBlock("GS ( k pL pH cn fn", "Exemplo QRCode SAT", kCmd500));
}
// As many bytes as the seven lines of that block hold (UTF-16, two bytes a unit).
void BM_TraceBlock500_Copy(benchmark::State& state) {
    std::size_t units = 0;
    for (const vq371::Text16& line :
         vq371::traceBlock("GS ( k pL pH cn fn", "Exemplo QRCode SAT", kCmd500))
        units += line.size();
    const CommandString big(units * 2, 'x');
    copyInto(state, big, big.size());
}
// The same number of bytes as the command itself, for the ratio per command byte.
void BM_TraceBlock500_CopyCommand(benchmark::State& state) {
    copyInto(state, kCmd500, 500);
}

} // namespace

BENCHMARK(BM_Qrcode412);
BENCHMARK(BM_Qrcode412_Copy);
BENCHMARK(BM_Cod128B44);
BENCHMARK(BM_Cod128B44_Copy);
BENCHMARK(BM_Cod128C44);
BENCHMARK(BM_Cod128C44_Copy);
BENCHMARK(BM_TraceBlock500);
BENCHMARK(BM_TraceBlock500_Copy);
BENCHMARK(BM_TraceBlock500_CopyCommand);
