#!/usr/bin/env bash
# Builds the emulator's parser fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for a
# bounded time; any crash, hang or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
out=$root/build-fuzz
mkdir -p "$out"

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -Wpedantic -I"$root" \
    emulator/fuzz/ParserFuzz.cpp emulator/Parser.cpp emulator/Transcript.cpp \
    -o "$out/parser_fuzz"

# A fresh corpus each run, seeded with a few real command sequences.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
printf '\x05\x1ba1Exemplo\x1bG\xffnegrito\x1bG\x00\r\n\n\n' >"$corpus/text"
printf '\x03\x1dh2\x1dw\x02\x1dk\x02123456789012\x00\x1dkI\x0c{B0123456789' >"$corpus/barcode"
printf '\x07\x1d(k\x04\x001A2\x00\x1d(k\x03\x001C\x04\x1d(k\x06\x001P0abc\x1d(k\x03\x001Q0' \
    >"$corpus/qr"
printf '\x01\x10\x04\x01\x10\x04\x02\x10\x04\x04\x10\x14\x01\x00\x04\x1cp\x01\x00\x1bm' \
    >"$corpus/realtime"

# Artifacts (a crashing input) land in the build directory for a look afterwards.
(cd "$out" && ./parser_fuzz -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -dict="$root/emulator/fuzz/parser.dict" -print_final_stats=1 "$corpus")
