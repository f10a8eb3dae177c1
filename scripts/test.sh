#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole suite; checks the sources with
# clang-tidy; runs the suite again under ASan + UBSan, and the threaded parts (the virtual
# printer and the windows) under ThreadSanitizer; then fuzzes the parser for a bounded time.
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
# Clones in other folders share the compiler cache: paths below the checkout are kept relative.
export CCACHE_BASEDIR=$root

stage_started=$SECONDS
stage() {
    local now=$SECONDS
    if [ -n "${stage_name:-}" ]; then
        echo "== $stage_name took $((now - stage_started)) s"
    fi
    stage_name=$1
    stage_started=$now
    echo "== $stage_name"
}

configure() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ371_WERROR=ON \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}

run_tests() {
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

stage "normal build"
configure build
cmake --build build -j "$jobs"
run_tests build

stage "Debian packages of the normal build"
scripts/package-test.sh build

stage "clang-tidy"
scripts/tidy.sh build

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
configure build-asan -DVQ371_SANITIZE=ON -DVQ371_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
run_tests build-asan
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

stage "ThreadSanitizer build (the virtual printer and the windows)"
# Qt is not built with ThreadSanitizer: it would report Qt's own thread pool and wait conditions,
# whose synchronisation it cannot see. Accesses made inside such libraries are left out; every
# access from our code is still checked.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
tsan_tests=(test_emulator test_emulator_window test_window test_window_buttons test_window_emulator
    test_window_job)
configure build-tsan -DVQ371_TSAN=ON -DVQ371_BUILD_BENCHMARKS=OFF
# test_emulator runs the emulator program, which is built with them.
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}" vq371-emulator
run_tests build-tsan -L "^($(
    IFS='|'
    echo "${tsan_tests[*]}"
))\$"
unset TSAN_OPTIONS

if [ -x scripts/fuzz.sh ]; then
    stage "parser fuzzing (bounded)"
    scripts/fuzz.sh
fi
stage "done"
echo "All tests passed."
