#!/usr/bin/env bash
# Packs an existing build as Debian packages and checks them as a user's machine sees them:
# lintian, the menu entry and AppStream validators, the dependencies dpkg-shlibdeps found, and
# the programs run from a fresh root the packages are unpacked into. Usage: package-test.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
console_pid=
emulator_pid=
cleanup() {
    for pid in $console_pid $emulator_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package test: $*" >&2
    exit 1
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in $build/CPackConfig.cmake"
cmake --build "$build" --target ExemploVQ371 vq371-emulator vq371_data
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
arch=$(dpkg --print-architecture)
packages=()
for name in vq371-console vq371-emulator; do
    deb=$work/out/${name}_${version}_$arch.deb
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
    packages+=("$deb")
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes," \
        "installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
done

echo "== dependencies"
# dpkg-shlibdeps writes versioned library dependencies; a hand-written list would not have them.
for deb in "${packages[@]}"; do
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "$(dpkg-deb -f "$deb" Package): $depends"
    for library in 'libc6 (>= ' 'libstdc++6 (>= ' 'libqt6widgets6 (>= '; do
        [[ $depends == *"$library"* ]] || fail "$deb does not depend on $library...)"
    done
done
emulator_depends=$(dpkg-deb -f "${packages[1]}" Depends)
for needed in fonts-dejavu-core fonts-tlwg-mono-ttf 'libpng16-16 (>= ' 'libqrencode4 (>= '; do
    [[ $emulator_depends == *"$needed"* ]] || fail "vq371-emulator does not depend on $needed"
done
[[ $(dpkg-deb -f "${packages[0]}" Depends) == *'libcups2 (>= '* ]] ||
    fail "vq371-console does not depend on libcups2"
[[ $(dpkg-deb -f "${packages[0]}" Depends) == *qt6-translations-l10n* ]] ||
    fail "vq371-console does not depend on qt6-translations-l10n"

# apt resolves the dependencies from this machine's Debian archive without installing anything.
apt-get install --simulate --no-install-recommends "${packages[@]}" >"$work/apt.txt" 2>&1 || {
    cat "$work/apt.txt"
    fail "apt cannot install the packages"
}
for name in vq371-console vq371-emulator; do
    grep -Eq "^Inst $name |^$name is already the newest" "$work/apt.txt" ||
        fail "apt would not install $name"
done

echo "== lintian"
# Root is no problem for reading packages; lintian only says it does not recommend it.
lintian_status=0
lintian --fail-on error,warning --display-info "${packages[@]}" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root' "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"

root=$work/root
for deb in "${packages[@]}"; do
    dpkg-deb -x "$deb" "$root"
done

echo "== menu entries, icons and AppStream metadata"
desktops=("$root"/usr/share/applications/*.desktop)
[ ${#desktops[@]} -eq 2 ] || fail "expected 2 menu entries, found ${#desktops[@]}"
desktop-file-validate "${desktops[@]}"
for entry in "${desktops[@]}"; do
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$root/usr/bin/$program" ] || fail "$(basename "$entry") runs $program, not in the package"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable $icon"
    for size in 16 24 32 48 64 128 256; do
        png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
        [ -f "$png" ] || fail "no ${size}x$size $icon"
        [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] || fail "$png has the wrong size"
    done
    metainfo=$root/usr/share/metainfo/$(basename "$entry" .desktop).metainfo.xml
    grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
        fail "$(basename "$metainfo") does not launch $(basename "$entry")"
    echo "$(basename "$entry"): $(sed -n 's/^Name=//p' "$entry") — $(sed -n 's/^Comment=//p' "$entry")"
done
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml

echo "== the unpacked programs"
# Nothing of the build or the source may be needed once installed.
if grep -rlF -e "$build" -e "$PWD" "$root"; then
    fail "the files above refer to the build or source folder"
fi
# Only what a login gives: the installed programs come first in the path.
clean=(env -i HOME="$work/home" PATH="$root/usr/bin:/usr/bin:/bin")
for program in ExemploVQ371 vq371-emulator; do
    [ "$("${clean[@]}" "$program" --version)" = "$program $version" ] || fail "$program --version"
    "${clean[@]}" "$program" --help | grep -q -- --version || fail "$program --help does not list --version"
done

# The console offscreen: Qt logs the window's backing store once the window is shown and
# painted; the console must still be running then. Its output is read through a pipe this
# shell keeps open, so that nothing the console writes later can end it.
coproc console {
    exec "${clean[@]}" QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qt.qpa.backingstore.debug=true \
        ExemploVQ371 2>&1 </dev/null
}
console_pid=$console_PID
exec 7<&"${console[0]}"
shown=
while read -t 60 -r line <&7; do
    if [[ $line == qt.qpa.backingstore* ]]; then
        shown=yes
        break
    fi
done
[ -n "$shown" ] || fail "the console did not show its window offscreen"
kill -0 "$console_pid" || fail "the console ended after showing its window"
kill "$console_pid"
wait "$console_pid" || true
console_pid=
exec 7<&-
echo "ExemploVQ371 started offscreen and showed its window"

# The user unit's command, on a free port instead of 9100 (which this machine may be using),
# takes a job and keeps its transcript and page in the user's state directory.
unit=$root/usr/lib/systemd/user/vq371-emulator.service
command=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $command == "vq371-emulator --listen 127.0.0.1:9100 "* ]] || fail "unexpected unit: $command"
command=${command//%h/$work/home}
read -ra unit_args <<<"${command/127.0.0.1:9100/127.0.0.1:0}"
coproc emulator { exec "${clean[@]}" "${unit_args[@]}" </dev/null 2>&1; }
emulator_pid=$emulator_PID
# Its own descriptor: bash forgets the coprocess's as soon as it ends.
exec 6<&"${emulator[0]}"
port=
while read -t 30 -r line <&6; do
    echo "  $line"
    if [[ $line == "listening on 127.0.0.1:"* ]]; then
        port=${line##*:}
        break
    fi
done
[ -n "$port" ] || fail "the unit's emulator did not start listening"
exec 5<>"/dev/tcp/127.0.0.1/$port"
job=$'\e@Hello from the package test\n\em'
printf '%s' "$job" >&5
exec 5>&-
printed=
known=
while read -t 30 -r line <&6; do
    echo "  $line"
    [[ $line != "== job 1 on tcp 127.0.0.1:$port: ${#job} bytes, 0 unknown ==" ]] || known=yes
    if [[ $line == "-- printed 1 page: job-0001-01.png" ]]; then
        printed=yes
        break
    fi
done
[ -n "$printed" ] || fail "the unit's emulator did not print the job"
[ -n "$known" ] || fail "the unit's emulator did not take the job as sent"
state=$work/home/.local/state/vq371-emulator
for file in job-0001.txt job-0001.bin job-0001-01.png; do
    [ -s "$state/$file" ] || fail "no $file in the user's state directory"
done
kill "$emulator_pid"
status=0
wait "$emulator_pid" || status=$?
emulator_pid=
[ "$status" -eq 0 ] || fail "the emulator ended with $status on SIGTERM"
echo "the user unit's emulator printed a job into ~/.local/state/vq371-emulator"
echo "Package test passed."
