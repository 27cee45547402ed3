#!/bin/sh
# The browser build's own packages, apart from scripts/ensure-packages.sh so that `make test`
# never needs them: Debian's emscripten (the compiler) and chromium and npm (the page's tests).
# Installs the missing ones when run as root; otherwise prints the line that does. With
# --node-modules, also installs the test driver's npm packages (tests/web, from its lock file).
set -e
packages="emscripten chromium"
# A node from elsewhere may bring its own npm (and conflict with Debian's).
command -v npm >/dev/null 2>&1 || packages="$packages npm"
missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
fi
if [ "$1" = "--node-modules" ]; then
    here=$(dirname "$0")/../tests/web
    if [ ! -d "$here/node_modules/puppeteer-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
        (cd "$here" && npm ci --no-audit --no-fund)
    fi
fi
