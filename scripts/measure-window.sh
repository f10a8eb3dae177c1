#!/usr/bin/env bash
# Measures the window on a private Xvfb: time from exec to the first paint and resident memory,
# next to a bare Qt window, then memory after presses spread over every button on a pty.
# BUILD_DIR chooses the build directory (default: build); RUNS the start-ups per kind (5);
# PRESSES the presses (1000).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-5}
presses=${PRESSES:-1000}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target window_measure vq371-emulator
measure=$PWD/$build/tests/console/window/window_measure

# The presses go to the virtual printer, in a process of its own.
port=$(mktemp -u /tmp/vq371-measure.XXXXXX)
"$build/emulator/vq371-emulator" --pty "$port" >/dev/null &
emulator=$!
trap 'kill "$emulator" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    [ -e "$port" ] && break
    sleep 0.1
done
export VQ371_MEASURE_PORT=$port

# One X server for every run, so that each start-up pays the same connection cost.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash -c '
        measure=$1 runs=$2 presses=$3
        for kind in plain form; do
            for _ in $(seq "$runs"); do
                VQ371_T0_NS=$(date +%s%N) "$measure" "$kind"
            done
        done
        VQ371_T0_NS=$(date +%s%N) "$measure" form "$presses"
    ' measure "$measure" "$runs" "$presses"
