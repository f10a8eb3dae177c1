#!/usr/bin/env bash
# Fuzzes the emulator's whole pipeline (parser, status answers, transcript, receipt) for a bounded
# time under libFuzzer, ASan and UBSan, with a memory limit: any crash, hang, sanitizer report or
# memory growth fails the script. The kept regression cases run first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
out=$root/build-fuzz
regressions=$root/emulator/fuzz/regressions

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DVQ371_SANITIZE=ON -DVQ371_FUZZ=ON \
    -DVQ371_BUILD_WINDOW=OFF -DVQ371_BUILD_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out" --target pipeline_fuzz

# The seeds: the console's jobs (from the normal build), the fixtures, the regression cases.
if [ ! -x build/tests/emulator/console_jobs_corpus ]; then
    cmake --build build --target console_jobs_corpus
fi
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build/tests/emulator/console_jobs_corpus "$corpus"
if [ -d tests/emulator/fixtures ]; then
    find tests/emulator/fixtures -type f -name "*.bin" -exec cp {} "$corpus" \;
fi
cp "$regressions"/* "$corpus"

limits=(-rss_limit_mb=512 -malloc_limit_mb=256 -timeout=10)
fuzz=$out/emulator/pipeline_fuzz
# Inputs that once crashed or grew the memory: each must now pass on its own.
"$fuzz" "${limits[@]}" "$regressions"/*

# A crashing input lands in build-fuzz; keep it in emulator/fuzz/regressions once fixed.
(cd "$out" && "$fuzz" "${limits[@]}" -max_total_time="$seconds" -max_len=16384 \
    -dict="$root/emulator/fuzz/parser.dict" -print_final_stats=1 "$corpus")
