#!/usr/bin/env bash
# Builds the console and the virtual printer, starts the printer on /tmp/vq371 and opens the
# console. Type /tmp/vq371 into the console's port box to print on the virtual printer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ExemploVQ371 vq371-emulator

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: ExemploVQ371 is a desktop program. Run this in a desktop session," >&2
    echo "or under a virtual X server: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

emulator_args=(--pty /tmp/vq371 --out "${TMPDIR:-/tmp}/vq371-jobs")
if build/emulator/vq371-emulator --help 2>&1 | grep -q -- '--window'; then
    emulator_args+=(--window)
fi
build/emulator/vq371-emulator "${emulator_args[@]}" &
emulator=$!
trap 'kill "$emulator" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    [ -e /tmp/vq371 ] && break
    sleep 0.1
done
echo "Virtual VQ-371 ready: type /tmp/vq371 into the port box of the console."
build/console/window/ExemploVQ371
