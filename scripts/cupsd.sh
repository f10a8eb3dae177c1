#!/usr/bin/env bash
# Starts the CUPS scheduler for the spooler tests (apt does not start it here), or stops it.
set -euo pipefail
pidfile=/tmp/vq371-cupsd.pid

case "${1:-}" in
start)
    if lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
        exit 0
    fi
    /usr/sbin/cupsd -f &
    echo $! >"$pidfile"
    for _ in $(seq 1 100); do
        if lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
            # The first job after start-up is otherwise held back for a few seconds.
            sleep 2
            exit 0
        fi
        sleep 0.1
    done
    echo "cupsd did not start" >&2
    exit 1
    ;;
stop)
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    fi
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
