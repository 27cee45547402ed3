#!/bin/sh
# Installs the Debian package that make deb built, runs it, checks it with lintian and removes
# it again. Needs root, as dpkg does.
#
#   sh scripts/test-deb.sh [DEB_BUILD_DIR]      (build-deb by default)
set -eu
deb_build=${1:-build-deb}
[ "$(id -u)" = 0 ] || { echo "test-deb: dpkg -i needs root" >&2; exit 1; }
set -- "$deb_build"/rupa_*.deb
[ $# = 1 ] && [ -f "$1" ] || { echo "test-deb: not one package in $deb_build" >&2; exit 1; }
deb=$(cd "$(dirname "$1")" && pwd)/${1##*/}
scratch=$(mktemp -d)
passed=0
installed=no
cleanup() {
    [ "$installed" = no ] || dpkg -r rupa > /dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
fail() {
    echo "test-deb: FAILED: $1" >&2
    echo "test-deb: $passed passed, 1 failed"
    exit 1
}
ok() {
    passed=$((passed + 1))
    echo "ok - $1"
}

dpkg-deb -f "$deb" Section | grep -qx games || fail "the package's section is not games"
dpkg-deb -f "$deb" Depends | grep -q "xfonts-shinonome" || fail "the package does not depend on the fonts"
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "the package's dependencies are not from the binaries"
ok "section games; depends on the fonts and on the binaries' libraries"
dpkg-deb -c "$deb" | grep -q "/usr/share/metainfo/.*\.metainfo\.xml$" ||
    fail "the package holds no AppStream metainfo"
ok "the package holds the AppStream metainfo"

installed=yes
dpkg -i "$deb" > "$scratch/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.log")"
ok "dpkg -i installs it"
for program in rupa rupa-window rupa-headless rurtool rupa-play; do
    [ "$(dpkg -S "/usr/games/$program" 2> /dev/null)" = "rupa: /usr/games/$program" ] ||
        fail "/usr/games/$program is not the package's"
done
cd "$scratch"
set +e
/usr/games/rupa-headless --keys "" 2> /dev/null
status=$?
set -e
[ "$status" = 124 ] || fail "rupa-headless --keys \"\" ended with $status, not 124"
ok "the installed rupa-headless waits for a key (124)"
set +e
XDG_DATA_HOME=$scratch/data /usr/games/rupa-play --headless "RETURN z W ESC" 2> /dev/null
status=$?
set -e
[ "$status" = 1 ] && [ -s "$scratch/data/rupa/ABC.RUR" ] && [ -s "$scratch/data/rupa/ABC.RSR" ] ||
    fail "rupa-play from the package did not play in its folder (status $status)"
ok "the installed launcher copies the bundled puzzles and plays there"

lintian --fail-on error "$deb" > "$scratch/lintian.txt" 2>&1 || fail "lintian: $(cat "$scratch/lintian.txt")"
sed 's/^/  lintian: /' "$scratch/lintian.txt"
ok "lintian reports no error"

dpkg -r rupa > "$scratch/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$scratch/dpkg.log")"
installed=no
for path in /usr/games/rupa /usr/games/rupa-play /usr/share/rupa /usr/share/doc/rupa \
    /usr/share/man/man6/rupa.6.gz /usr/share/applications/rupa.desktop \
    /usr/share/metainfo/org.example.rupa.metainfo.xml; do
    [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done
if dpkg-query -W -f='${Status}' rupa 2> /dev/null | grep -q "install ok installed"; then
    fail "dpkg still lists rupa as installed"
fi
ok "dpkg -r removes it cleanly"

echo "test-deb: $passed passed, 0 failed"
