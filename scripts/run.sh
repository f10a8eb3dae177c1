#!/usr/bin/env bash
# Builds the console and the virtual printer, starts the printer on /tmp/vq371 and opens the
# console beside it with /tmp/vq371 in its port box: the first press prints.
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

port=/tmp/vq371
emulator_args=(--pty "$port" --out "${TMPDIR:-/tmp}/vq371-jobs")
if build/emulator/vq371-emulator --help 2>&1 | grep -q -- '--window'; then
    emulator_args+=(--window)
fi
build/emulator/vq371-emulator "${emulator_args[@]}" &
emulator=$!
trap 'kill "$emulator" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    [ -e "$port" ] && break
    sleep 0.1
done

# The virtual printer's window takes the left of the screen; the console goes to the right edge
# (Qt's -geometry places the first window on X11; elsewhere the desktop places it).
console_args=(--port "$port")
screen_width=$(xwininfo -root 2>/dev/null | awk '/Width:/ {print $2}' || true)
console_width=921
if [ -n "${DISPLAY:-}" ] && [ -n "$screen_width" ] && ((screen_width > console_width + 20)); then
    console_args+=(-geometry "+$((screen_width - console_width - 20))+40")
fi
echo "Virtual VQ-371 ready on $port: the console prints on it."
build/console/window/ExemploVQ371 "${console_args[@]}"
