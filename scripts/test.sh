#!/usr/bin/env bash
# Builds everything and runs the whole suite twice: a normal build, then ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

started_cupsd=0
if ! lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
    scripts/cupsd.sh start
    started_cupsd=1
fi
cleanup() {
    if [ "$started_cupsd" = 1 ]; then
        scripts/cupsd.sh stop
    fi
}
trap cleanup EXIT

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== normal build"
run_suite build
echo "== Debian packages of the normal build"
scripts/package-test.sh build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DVQ371_SANITIZE=ON -DVQ371_BUILD_BENCHMARKS=OFF

if [ -x scripts/fuzz.sh ]; then
    echo "== parser fuzzing (bounded)"
    scripts/fuzz.sh
fi
echo "All tests passed."
