#!/usr/bin/env bash
# A whole `vq371-emulator --render` process for the coupon, timed side by side with `cat` of
# the same file (farm-bench pairs the runs and reports the ratio); once writing nothing but
# the transcript, once with --out (pages, transcript and the JSON record).
# Usage: bench/render-vs-cat.sh [BUILD_DIR]   (needs bench_job_record and vq371-emulator built)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
emulator=$build/emulator/vq371-emulator
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
coupon=$scratch/coupon.bin
"$build/bench/bench_job_record" --coupon >"$coupon"
echo "coupon: $(stat -c %s "$coupon") bytes"

cat_coupon="sh -c 'exec cat $coupon >/dev/null'"
if command -v farm-bench >/dev/null; then
    echo "== --render, transcript to /dev/null, against cat"
    farm-bench -n 20 --warmup 2 --vs "$cat_coupon" -- \
        sh -c "exec $emulator --render $coupon >/dev/null"
    echo "== --render --out (pages, JSON record), against cat"
    farm-bench -n 20 --warmup 2 --vs "$cat_coupon" -- \
        sh -c "exec $emulator --render $coupon --out $scratch/out >/dev/null"
    exit 0
fi

# Without farm-bench: medians of 20 runs each, in turn, from the shell's clock.
median_ms() {
    local times=() start
    for _ in $(seq 20); do
        start=$(date +%s%N)
        sh -c "$1" >/dev/null
        times+=($((($(date +%s%N) - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 10p | awk '{ printf "%.2f", $1 / 1000 }'
}
render=$(median_ms "exec $emulator --render $coupon --out $scratch/out")
plain=$(median_ms "exec cat $coupon")
echo "median ms: --render --out $render, cat $plain"
