#!/bin/sh
# Installs the Debian packages the build and the tests need (or those named as arguments),
# when run as root; otherwise prints the exact line that installs the missing ones.
set -e
# libc6-dev, libexpat1-dev, libpng-dev and zlib1g-dev also ship the archives (libc.a, libexpat.a,
# libpng16.a, libz.a) the static rurtool is linked from.
# xvfb onwards: the window's tests under a window manager, and the tests that run rupa in
# real terminals and take screenshots of them.
build_packages="build-essential cmake pkg-config libgtest-dev libncurses-dev tmux locales libfreetype-dev libpng-dev xfonts-shinonome libsdl2-dev clang libclang-rt-14-dev python3 scdoc desktop-file-utils appstream man-db groff-base dpkg-dev file lintian libexpat1-dev zlib1g-dev libc6-dev xvfb xdotool x11-utils openbox imagemagick xterm mlterm kitty libgl1 libgl1-mesa-dri fonts-dejavu-core fonts-vlgothic"
packages="${*:-$build_packages}"
missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
