#!/bin/sh
# Installs into a temporary DESTDIR and runs what was installed with the build tree moved
# away: the headless player on an installed puzzle, rurtool check on every installed puzzle,
# the launcher (in temporary XDG_DATA_HOMEs: twice, with a relative HOME, a planted link and a
# read-only folder), the desktop entry and the manual pages.
#
#   sh scripts/test-install.sh [BUILD_DIR]      (build by default)
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
away="$build.moved-away.$$"
passed=0

# The build tree comes back on every way out, failures and signals included.
restore() {
    if [ -d "$away" ]; then mv "$away" "$build"; fi
    rm -rf "$scratch"
}
trap restore EXIT
trap 'exit 130' INT TERM HUP

fail() {
    echo "test-install: FAILED: $1" >&2
    echo "test-install: $passed passed, 1 failed"
    exit 1
}
ok() {
    passed=$((passed + 1))
    echo "ok - $1"
}
# Runs a command and fails unless it ends with the status given.
expect_status() {
    want=$1
    shift
    set +e
    "$@"
    got=$?
    set -e
    [ "$got" = "$want" ] || fail "$* ended with $got, not $want"
}

dest=$scratch/dest
prefix=/usr/local
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" ||
    fail "cmake --install (see above)"
p=$dest$prefix
bin=$p/bin
puzzles=$p/share/rupa/puzzles

# What is installed, and nothing of the build's own: no tests, benchmarks, soak or fuzzers.
[ "$(ls "$bin" | tr '\n' ' ')" = "rupa rupa-headless rupa-play rupa-window rurtool " ] ||
    fail "bin/ holds: $(ls "$bin" | tr '\n' ' ')"
ok "bin/ holds the four programs and the launcher, nothing else"
[ "$(cd "$source_dir/puzzles" && ls *.RUR)" = "$(cd "$puzzles" && ls *.RUR)" ] ||
    fail "share/rupa/puzzles/ lacks bundled puzzles"
[ "$(cd "$source_dir/puzzles/pictures" && ls)" = "$(cd "$puzzles/pictures" && ls)" ] ||
    fail "share/rupa/puzzles/pictures/ lacks pictures"
[ "$(cd "$source_dir/puzzles/en" && ls *.RUR)" = "$(cd "$puzzles/en" && ls *.RUR)" ] ||
    fail "share/rupa/puzzles/en/ lacks the English set"
ok "the bundled puzzles, their pictures and the English set are in share/rupa/puzzles/"
for file in share/doc/rupa/README.md share/doc/rupa/LICENSE share/applications/rupa.desktop \
    share/man/man6/rupa.6.gz share/man/man6/rupa-play.6.gz share/man/man6/rupa-window.6.gz \
    share/man/man6/rupa-headless.6.gz share/man/man1/rurtool.1.gz; do
    [ -s "$p/$file" ] || fail "$file is not installed"
done
ok "documents, manual pages and the desktop entry are installed"
for size in 48 64 128; do
    icon=$p/share/icons/hicolor/${size}x$size/apps/rupa.png
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is no $size px PNG"
done
ok "the icon is installed at 48, 64 and 128 px"

mv "$build" "$away"

# The installed player on an installed puzzle (the eighth on the list is HEART.RUR), with the
# picture drawn, which needs the fonts as installed programs find them.
cd "$puzzles"
expect_status 124 "$bin/rupa-headless" --keys "DOWN DOWN DOWN DOWN DOWN DOWN DOWN RETURN z" \
    --text "$scratch/heart.txt" --png "$scratch/heart.png" -- 75640006304 2> /dev/null
grep -q "ハート" "$scratch/heart.txt" || fail "the installed player did not open HEART.RUR"
file "$scratch/heart.png" | grep -q "PNG image data, 640 x 400," || fail "no picture drawn"
ok "the installed rupa-headless plays an installed puzzle"
expect_status 1 "$bin/rupa-headless" --keys "ESC" -- 75640006304
ok "the installed rupa-headless ends with status 1 on ESC"
for puzzle in "$puzzles"/*.RUR; do
    "$bin/rurtool" check "$puzzle" > "$scratch/check.txt" || fail "rurtool check $puzzle"
    grep -q "one solution" "$scratch/check.txt" || fail "rurtool check $puzzle: $(cat "$scratch/check.txt")"
done
ok "the installed rurtool check finds one solution in every installed puzzle"
cd "$scratch"

# The launcher: the first run makes the folder and copies the puzzles, but keeps the player's
# own file whose name differs only in case; a game saved then survives the second run, which
# also keeps a puzzle the player changed and brings back one the player deleted.
folder=$scratch/xdg/rupa
mkdir -p "$folder"
cp "$puzzles/KEY.RUR" "$folder/house.rur"
XDG_DATA_HOME=$scratch/xdg expect_status 1 "$bin/rupa-play" --headless \
    "DOWN DOWN DOWN DOWN DOWN DOWN DOWN RETURN z RIGHT z W ESC"
for puzzle in "$puzzles"/*.RUR; do
    name=${puzzle##*/}
    [ "$name" = HOUSE.RUR ] && continue
    cmp -s "$puzzle" "$folder/$name" || fail "the launcher did not copy $name"
done
[ ! -e "$folder/HOUSE.RUR" ] && cmp -s "$puzzles/KEY.RUR" "$folder/house.rur" ||
    fail "the launcher copied HOUSE.RUR beside the player's house.rur"
[ -s "$folder/HEART.RSR" ] || fail "no saved game HEART.RSR in $folder"
ok "the launcher's first run fills the folder, keeps the player's file and saves there"
cp "$folder/HEART.RSR" "$scratch/saved.RSR"
cp "$puzzles/CUP.RUR" "$folder/FISH.RUR.mine"
mv "$folder/FISH.RUR.mine" "$folder/ROCKET.RUR"
rm "$folder/FISH.RUR"
XDG_DATA_HOME=$scratch/xdg expect_status 124 "$bin/rupa-play" --headless "SNAP:$scratch/second"
cmp -s "$scratch/saved.RSR" "$folder/HEART.RSR" || fail "the second run changed HEART.RSR"
cmp -s "$puzzles/CUP.RUR" "$folder/ROCKET.RUR" || fail "the second run replaced the player's ROCKET.RUR"
cmp -s "$puzzles/FISH.RUR" "$folder/FISH.RUR" || fail "the second run did not bring back FISH.RUR"
grep -q "HEART.RSR" "$scratch/second.txt" || fail "the second run's file list lacks HEART.RSR"
ok "the launcher's second run keeps the saved game and the player's puzzle"
mkdir "$scratch/home"
(
    unset XDG_DATA_HOME
    HOME=$scratch/home expect_status 124 "$bin/rupa-play" --headless ""
    XDG_DATA_HOME=relative HOME=$scratch/home expect_status 124 "$bin/rupa-play" --headless ""
) 2> /dev/null
[ -s "$scratch/home/.local/share/rupa/HEART.RUR" ] && [ ! -e "$scratch/relative" ] ||
    fail "without an absolute XDG_DATA_HOME the launcher does not use ~/.local/share/rupa"
ok "without an absolute XDG_DATA_HOME the folder is ~/.local/share/rupa"
# A relative HOME is no home either (the XDG rules): no folder under the current directory.
mkdir "$scratch/cwd"
(
    cd "$scratch/cwd"
    unset XDG_DATA_HOME
    HOME=relative expect_status 2 "$bin/rupa-play" --headless "" 2> "$scratch/relative.txt"
)
[ -z "$(ls -A "$scratch/cwd")" ] || fail "a relative HOME made $(ls -A "$scratch/cwd") in the current directory"
grep -q "absolute" "$scratch/relative.txt" || fail "a relative HOME: $(cat "$scratch/relative.txt")"
ok "a relative HOME is taken as no HOME"

# The copy goes through a temporary file no one can foresee: a link planted at the name the
# launcher used to take (.NAME.PID, the PID that exec keeps) is not written through.
planted=$scratch/planted
mkdir -p "$planted/rupa"
echo "not a puzzle" > "$scratch/victim"
XDG_DATA_HOME=$planted bin=$bin victim=$scratch/victim expect_status 124 sh -c '
    for puzzle in HEART FISH CUP KEY; do ln -s "$victim" "$XDG_DATA_HOME/rupa/.$puzzle.RUR.$$"; done
    exec "$bin/rupa-play" --headless ""' 2> /dev/null
[ "$(cat "$scratch/victim")" = "not a puzzle" ] || fail "the launcher wrote through a planted link"
cmp -s "$puzzles/HEART.RUR" "$planted/rupa/HEART.RUR" || fail "the launcher did not copy HEART.RUR"
ok "the launcher copies through mktemp's files, not through a planted link"

# A folder the player cannot write that lacks a bundled puzzle: a line says so, and what is
# there is played. Root writes everywhere, so root plays this as a spare user id.
readonly_data=$scratch/readonly
mkdir -p "$readonly_data/rupa"
cp "$puzzles"/*.RUR "$readonly_data/rupa/"
rm "$readonly_data/rupa/FISH.RUR"
chmod 555 "$readonly_data/rupa"
mkdir "$scratch/snaps"
chmod 777 "$scratch/snaps"
as_player=
if [ "$(id -u)" = 0 ]; then
    as_player="setpriv --reuid=61000 --regid=61000 --clear-groups"
    chmod 755 "$scratch"
fi
XDG_DATA_HOME=$readonly_data expect_status 124 $as_player "$bin/rupa-play" --headless \
    "SNAP:$scratch/snaps/list" 2> "$scratch/readonly.txt"
chmod 700 "$scratch"
chmod 755 "$readonly_data/rupa"
grep -q "^rupa-play: cannot copy into $readonly_data/rupa: FISH.RUR; playing what is there$" \
    "$scratch/readonly.txt" || fail "a read-only folder: $(cat "$scratch/readonly.txt")"
[ ! -e "$readonly_data/rupa/FISH.RUR" ] && grep -q "HEART.RUR" "$scratch/snaps/list.txt" ||
    fail "a read-only folder: the list does not show what is there"
ok "a read-only folder lacking a bundled puzzle is played as it is, with a line on stderr"

# A folder the player can write but not list: a copy could replace the player's own puzzle of
# a bundled name, so nothing is copied, and what is there is played.
unlisted_data=$scratch/unlisted
mkdir -p "$unlisted_data/rupa"
echo "the player's own" > "$unlisted_data/rupa/HEART.RUR"
chmod 733 "$unlisted_data/rupa"
[ "$(id -u)" != 0 ] || chmod 755 "$scratch"
XDG_DATA_HOME=$unlisted_data expect_status 124 $as_player "$bin/rupa-play" --headless "" \
    2> "$scratch/unlisted.txt"
chmod 700 "$scratch"
chmod 755 "$unlisted_data/rupa"
[ "$(cat "$unlisted_data/rupa/HEART.RUR")" = "the player's own" ] ||
    fail "a folder that cannot be listed: the player's HEART.RUR was replaced"
grep -q "^rupa-play: cannot list $unlisted_data/rupa; playing what is there$" \
    "$scratch/unlisted.txt" || fail "a folder that cannot be listed: $(cat "$scratch/unlisted.txt")"
ok "a folder that cannot be listed gets no copies, with a line on stderr"

expect_status 2 "$bin/rupa-play" --no-such-option 2> /dev/null
expect_status 0 "$bin/rupa-play" --help > /dev/null 2>&1
ok "the launcher refuses an unknown option and answers --help"

desktop=$p/share/applications/rupa.desktop
desktop-file-validate "$desktop" > "$scratch/validate.txt" 2>&1 || true
[ ! -s "$scratch/validate.txt" ] || fail "desktop-file-validate: $(cat "$scratch/validate.txt")"
# The entry and each of its actions (the English game) start an installed program.
for exec_program in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop"); do
    [ -x "$bin/$exec_program" ] || fail "the desktop entry starts $exec_program, which is not installed"
done
ok "the desktop entry is valid and starts an installed program"

metainfo=$(ls "$p"/share/metainfo/*.metainfo.xml 2> /dev/null | head -n 1)
[ -n "$metainfo" ] || fail "no AppStream metainfo in share/metainfo"
appstreamcli validate --no-net --explain "$metainfo" > "$scratch/appstream.txt" 2>&1 ||
    fail "appstreamcli validate: $(cat "$scratch/appstream.txt")"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$p/share/applications/$launchable" ] ||
    fail "the metainfo launches $launchable, which is not installed"
ok "the AppStream metainfo is valid and launches the installed desktop entry"

for page in "$p"/share/man/man*/*.gz; do
    zcat "$page" | groff -ww -z -man > "$scratch/groff.txt" 2>&1
    [ ! -s "$scratch/groff.txt" ] || fail "groff on $page: $(cat "$scratch/groff.txt")"
    if command -v man > /dev/null; then
        MANWIDTH=80 man --warnings -l "$page" > /dev/null 2> "$scratch/man.txt"
        [ ! -s "$scratch/man.txt" ] || fail "man on $page: $(cat "$scratch/man.txt")"
    fi
done
for program in "$bin"/*; do
    name=${program##*/}
    ls "$p"/share/man/man*/"$name".[16].gz > /dev/null 2>&1 || fail "no manual page for $name"
done
ok "every program has a manual page, and every page renders without warnings"

echo "test-install: $passed passed, 0 failed"
