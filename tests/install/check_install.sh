#!/bin/sh
# Installs the build into a staging folder (DESTDIR, prefix /usr) and checks
# the tree as a Debian desktop would read it: programs that answer --version,
# the desktop entry, theme icons, AppStream file and man pages in their
# standard places and valid, and an installed example that runs. What the
# programs read at run time is in the data folder, and still reads once the
# documentation folder is left out (dpkg --path-exclude=/usr/share/doc/*).
# Usage: check_install.sh CMAKE BUILD-DIR STAGE-DIR WITH-UI(0|1)
set -u
cmake=$1
build=$2
stage=$3
ui=$4

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (sh scripts/setup.sh installs it)" >&2; exit 1; }; }
for tool in desktop-file-validate appstreamcli man file gzip; do need "$tool"; done

rm -rf "$stage"
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
usr=$stage/usr
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# Nothing lands outside the places the standards give it.
find "$stage" -type f | sed "s|^$stage||" | while read -r f; do
  case $f in
    /usr/bin/tarno | /usr/bin/tarno-cli | /usr/share/man/man1/tarno*.1.gz | /usr/share/applications/tarno.desktop | \
      /usr/share/icons/hicolor/*/apps/tarno.png | /usr/share/metainfo/*.metainfo.xml | /usr/share/doc/tarno/* | \
      /usr/share/tarno/examples/*) ;;
    *) echo "FAIL: unexpected file $f" >&2; exit 1 ;;
  esac
done || failures=$((failures + 1))

# Both programs answer --version without a display.
check_version() {
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/$1" --version 2>&1)
  [ "$out" = "$1 $version" ] || fail "$1 --version printed '$out', not '$1 $version'"
}
check_version tarno-cli

check_man() {
  page=$usr/share/man/man1/$1.1.gz
  [ -f "$page" ] || { fail "no man page $page"; return; }
  gzip -t "$page" || fail "$page is not gzip'd"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  echo "$text" | grep -q "^NAME" || fail "man $page shows no NAME section"
  echo "$text" | tail -n 1 | grep -q "Tarno $version" || fail "man $page is not marked with version $version"
}
check_man tarno-cli

for f in copyright changelog.gz; do [ -f "$usr/share/doc/tarno/$f" ] || fail "no $f in /usr/share/doc/tarno"; done
examples=$usr/share/tarno/examples
ls "$examples/"*.json >/dev/null 2>&1 || fail "no examples in /usr/share/tarno/examples"
[ -s "$examples/cluster/slurm-sweep.sh" ] || fail "no cluster script in /usr/share/tarno/examples/cluster"
# The man pages and the README name the examples in the documentation folder.
[ -L "$usr/share/doc/tarno/examples" ] && [ "$(cd "$usr/share/doc/tarno/examples" && pwd -P)" = "$(cd "$examples" && pwd -P)" ] ||
  fail "/usr/share/doc/tarno/examples is not a link to /usr/share/tarno/examples"
lessons=$examples/lessons
if [ -f "$lessons/lessons.json" ]; then
  for f in $(sed -n 's/.*"\(file\|text\)": "\([^"]*\)".*/\2/p' "$lessons/lessons.json"); do
    [ -f "$lessons/$f" ] || fail "the lessons' index names $f, which is not installed"
  done
else
  fail "no lessons.json in $lessons"
fi

if [ "$ui" = 1 ]; then
  check_version tarno
  check_man tarno
  # The lessons window looks for them beside the program, in the data folder.
  grep -aq '\.\./share/tarno/examples/lessons' "$usr/bin/tarno" && [ -f "$usr/bin/../share/tarno/examples/lessons/lessons.json" ] ||
    fail "the installed tarno does not look for the lessons in /usr/share/tarno/examples/lessons"

  desktop=$usr/share/applications/tarno.desktop
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
    exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$usr/bin/$exe" ] || fail "the desktop entry starts '$exe', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
  else
    fail "no desktop entry $desktop"
    icon=tarno
  fi

  for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size x $size PNG"
  done

  set -- "$usr"/share/metainfo/*.metainfo.xml
  if [ $# -eq 1 ] && [ -f "$1" ]; then
    appstreamcli validate --no-net "$1" >/dev/null || { appstreamcli validate --no-net "$1" >&2; fail "appstreamcli validate $1"; }
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$1")
    [ "$(basename "$1")" = "$id.metainfo.xml" ] || fail "$1 is not named after its id $id"
    grep -q '<launchable type="desktop-id">tarno.desktop</launchable>' "$1" || fail "$1 does not launch tarno.desktop"
  else
    fail "not exactly one AppStream file in /usr/share/metainfo"
  fi
fi

# An installed example runs, and gives what the built program gives.
work=$stage/run
mkdir -p "$work/installed" "$work/built"
example=$examples/slotted-aloha.json
"$usr/bin/tarno-cli" run "$example" --until 20000 --trace "$work/installed/t.csv" --stats "$work/installed/s.jsonl" ||
  fail "the installed tarno-cli could not run $example"
"$build/tarno-cli" run "$example" --until 20000 --trace "$work/built/t.csv" --stats "$work/built/s.jsonl"
cmp -s "$work/installed/t.csv" "$work/built/t.csv" && cmp -s "$work/installed/s.jsonl" "$work/built/s.jsonl" ||
  fail "the installed tarno-cli gives other results than the built one"
[ "$(wc -l < "$work/installed/t.csv")" -gt 1 ] || fail "the installed example processed no events"

# Without the documentation folder, every lesson's file still reads: an
# experiment with the scenario it names, a scenario as itself.
rm -rf "$usr/share/doc"
awk -F'"' '$2 == "kind" { kind = $4 } $2 == "file" { print kind, $4 }' "$lessons/lessons.json" > "$work/lessons"
[ -s "$work/lessons" ] || fail "the lessons' index names no files"
while read -r kind f; do
  case $kind in
    experiment) "$usr/bin/tarno-cli" sweep "$lessons/$f" --count >/dev/null ;;
    *) "$usr/bin/tarno-cli" run "$lessons/$f" --until 1 --stats "$work/lesson.jsonl" ;;
  esac || fail "lesson file $f does not read without /usr/share/doc"
done < "$work/lessons"

[ $failures -eq 0 ] || { echo "$failures check(s) of the installed tree failed" >&2; exit 1; }
echo "installed tree in $stage is complete and valid"
