#!/usr/bin/env bash
# A CI job's check of a receipt: print it to a virtual VQ-371 on a free port, assert on the job
# record with jq, and let the emulator compare the page with the golden one.
# VQ371_EMULATOR names the program (default: vq371-emulator on PATH).
set -euo pipefail

emulator=${VQ371_EMULATOR:-vq371-emulator}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One job, at most 60 s; unknown bytes or warnings fail it (status 2), a page unlike the golden
# fails it (status 1, diff picture in $out).
coproc emulator { exec "$emulator" --listen 127.0.0.1:0 --out "$out" --exit-after 1 \
    --timeout 60 --strict --expect "$here/golden"; }
emulator_pid=$emulator_PID
exec 4<&"${emulator[0]}"
read -r -t 30 first <&4 # "listening on 127.0.0.1:PORT", always the first line
port=${first##*:}

# What the POS software sends; here printf stands in for it.
url='https://example.com/r/0042'
qr_store_length=$((${#url} + 3))
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf '\x1b@\x1ba\x01\x1b!\x30PADARIA\n\x1b!\x00\x1ba\x00' >&3
printf 'Pao de queijo x2      R$ 9,80\nCafe                  R$ 4,50\n' >&3
printf '\x1bE\x01\x1d!\x01TOTAL 29,40\n\x1d!\x00\x1bE\x00' >&3
printf '\x1d(k\x04\x001A2\x00\x1d(k\x03\x001C\x04' >&3
printf "\\x1d(k$(printf '\\x%02x' "$qr_store_length")\\x001P0%s" "$url" >&3
printf '\x1d(k\x03\x001Q0\n\x1dV\x00' >&3
exec 3>&-

status=0
wait "$emulator_pid" || status=$?
cat <&4 >"$out/stdout.txt"
if ((status != 0)); then
    echo "receipt-check: the emulator ended with status $status" >&2
    ls "$out" >&2
    exit "$status"
fi

record=$out/job-0001.json
jq -e '.items[] | select(.type == "text" and .text == "TOTAL 29,40" and .height_scale == 2
                         and .bold)' "$record" >/dev/null ||
    { echo "receipt-check: no bold double-height TOTAL 29,40" >&2; exit 1; }
jq -e --arg url "$url" '.items[] | select(.type == "symbol" and .symbology == "QR code"
                                          and .data == $url)' "$record" >/dev/null ||
    { echo "receipt-check: no QR code of $url" >&2; exit 1; }
jq -e '.summary.unknowns == 0 and .summary.cuts == 1' "$record" >/dev/null ||
    { echo "receipt-check: unknown bytes, or not one cut" >&2; exit 1; }
echo "receipt-check: ok"
