#!/usr/bin/env bash
# Photographs the window after a CODE128 press with the trace panel shown, on a private Xvfb:
# docs/window-code128.png. BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target window_screenshot

mkdir -p docs
# A real X window: the xcb platform, whatever the caller's environment says.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/console/window/window_screenshot" docs/window-code128.png
echo "docs/window-code128.png written"
