#!/bin/sh
# The browser build's own packages, apart from scripts/ensure-packages.sh so that `make test`
# never needs them: Debian's emscripten (the compiler) and chromium and npm (the page's tests).
# Installs the missing ones when run as root; otherwise prints the line that does. With
# --node-modules, also installs the test driver's npm packages (tests/web, from its lock file).
set -e
packages="emscripten chromium"
# A node from elsewhere may bring its own npm (and conflict with Debian's).
command -v npm >/dev/null 2>&1 || packages="$packages npm"
sh "$(dirname "$0")/ensure-packages.sh" $packages
if [ "$1" = "--node-modules" ]; then
    here=$(dirname "$0")/../tests/web
    if [ ! -d "$here/node_modules/puppeteer-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
        (cd "$here" && npm ci --no-audit --no-fund)
    fi
fi
