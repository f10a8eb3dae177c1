#!/usr/bin/env bash
# Installs what the console, its virtual printer and its tests need (Debian 12). Quick when done.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ninja-build ccache
    qt6-base-dev libgl-dev qt6-translations-l10n
    libcups2-dev cups cups-client cups-bsd
    libgtest-dev libgmock-dev libbenchmark-dev
    libqrencode-dev libzint-dev libzxing-dev libpng-dev libfreetype-dev nlohmann-json3-dev libcpp-httplib-dev
    python3 python3-jsonschema jq
    clang libclang-rt-14-dev clang-tidy
    xvfb x11-utils imagemagick fonts-dejavu-core fonts-wqy-microhei fonts-tlwg-mono-ttf
    icu-devtools
    librsvg2-bin file lintian desktop-file-utils appstream
    chromium
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Node example of docs/ci.md prints with an npm receipt library, and the web page's test
# drives chromium with puppeteer-core (which downloads no browser); their tests need them.
if command -v npm >/dev/null; then
    (cd "$(dirname "$0")/../docs/ci/node" && npm ci --no-audit --no-fund --silent)
    (cd "$(dirname "$0")/../tests/emulator/http/browser" &&
        PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
else
    echo "setup: npm is missing: the Node tests (ci_example_node, emulator_http_page) will fail" >&2
fi
