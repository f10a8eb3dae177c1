#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's sources, as compiled in a build
# tree, and fails on any finding. Usage: scripts/tidy.sh [build-dir]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")

if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure and build that tree first" >&2
    exit 2
fi

jobs=${TIDY_JOBS:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Our own sources only: not what the build generates (moc) nor the fuzz harness built elsewhere.
sources="^$root/(printer|trace|channels|status|console|desktop|emulator|tests|bench)/.*\\.cpp\$"
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
# Headers: ours, in the source tree or reached through the layers' include folders; not what
# the build generates (moc).
headers="^($root/(printer|trace|channels|status|console|desktop|emulator|tests|bench)/|$build/include/)"
if [ -n "$tidy" ]; then
    "$tidy" -quiet -j "$jobs" -p "$build" -header-filter "$headers" "$sources" >"$log" 2>&1 || true
else
    python3 -c 'import json,sys; [print(e["file"]) for e in json.load(open(sys.argv[1]))]' \
        "$build/compile_commands.json" | grep -E "$sources" |
        xargs -r -P "$jobs" -n 1 clang-tidy -quiet -p "$build" -header-filter "$headers" \
            >"$log" 2>&1 || true
fi

# One line per finding, named by its file in the source tree (headers are reached through the
# layers' include folders, which hold links), each finding once however many files include it.
# grep finds nothing in a clean tree; that is no failure.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | { grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error): ' || true; } |
    while IFS= read -r line; do
        file=${line%%:*}
        real=$(realpath -m "$file")
        echo "${real#"$root"/}${line#"$file"}"
    done | sort -u)

failing=()
if [ -n "$findings" ]; then
    mapfile -t failing <<<"$findings"
fi

# A file that does not compile shows up as an error finding; this is the runner itself failing.
if grep -q '^Traceback' "$log"; then
    echo "tidy: the clang-tidy runner failed:" >&2
    cat "$log" >&2
    exit 2
fi
if ((${#failing[@]})); then
    echo "tidy: ${#failing[@]} findings:" >&2
    printf '  %s\n' "${failing[@]}" >&2
    exit 1
fi
echo "tidy: no findings"
