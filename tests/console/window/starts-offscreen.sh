#!/bin/sh
# ExemploVQ371 with Qt's own -platform and -style options and no display at all: it passes the
# display check and Qt loads the platform named on the command line. Ended by its pid.
program=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QT_DEBUG_PLUGINS=1 \
    "$program" -platform offscreen -style Fusion >"$log" 2>&1 &
pid=$!
deadline=$(($(date +%s) + 60))
until grep -q 'libqoffscreen.so" loaded library' "$log"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "ExemploVQ371 ended (status $?) before Qt loaded the offscreen platform:"
        grep -v '^qt\.' "$log"
        exit 1
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
        kill "$pid"
        echo "Qt never loaded the offscreen platform"
        exit 1
    fi
    sleep 0.1 # polls the log; the deadline above bounds the wait
done
kill "$pid"
wait "$pid"
if grep -q 'needs a display' "$log"; then
    echo "the display check refused -platform offscreen"
    exit 1
fi
echo "started on the offscreen platform"
