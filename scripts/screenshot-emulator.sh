#!/usr/bin/env bash
# Photographs the virtual printer's window after a short receipt, on a private Xvfb:
# docs/emulator-window.png, the picture of its AppStream metadata. BUILD_DIR chooses the build
# directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

if [ "${1:-}" != --inside ]; then
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$build" --target vq371-emulator
    mkdir -p docs
    # A real X window: the xcb platform, whatever the caller's environment says.
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$0" --inside
    echo "docs/emulator-window.png written"
    exit 0
fi

work=$(mktemp -d)
emulator_pid=
cleanup() {
    [ -z "$emulator_pid" ] || kill "$emulator_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

coproc emulator { exec "$build/emulator/vq371-emulator" --window --listen 127.0.0.1:0 </dev/null 2>&1; }
emulator_pid=$emulator_PID
exec 6<&"${emulator[0]}"
# Reads the emulator's output up to a line that starts with $1 and prints that line.
await() {
    local line
    while read -t 30 -r line <&6; do
        if [[ $line == "$1"* ]]; then
            echo "$line"
            return 0
        fi
    done
    echo "screenshot-emulator: no line '$1...' from the emulator" >&2
    exit 1
}
port=$(await "listening on 127.0.0.1:")
port=${port##*:}

# A short receipt: a double-size title, two items, an emphasised total, a CODE128 and a cut.
exec 5<>"/dev/tcp/127.0.0.1/$port"
printf '\033@\033a\001\033!\060VQ-371\n\033!\000Impressora virtual\n\n\033a\000' >&5
printf 'Cafe expresso          1 x  6,50\nPao de queijo          2 x  4,00\n' >&5
printf '\033!\010TOTAL                     14,50\n\033!\000\n' >&5
printf '\033a\001\035h\120\035w\002\035kI\015{B0001-000042\n\n\n\n\033m' >&5
exec 5>&-
await "-- printed 1 page" >/dev/null

# The window with that title; its own thread paints the page a moment after the job's line.
window=$(xwininfo -root -tree | awk '/"Virtual VQ-371"/ && /[0-9]+x[0-9]+\+/ {print $1; exit}')
[ -n "$window" ] || {
    echo "screenshot-emulator: no emulator window on the display" >&2
    exit 1
}
sleep 1
import -window "$window" docs/emulator-window.png
