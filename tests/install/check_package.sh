#!/bin/sh
# Builds the Debian package with CPack and checks it: dependencies worked out
# from the binaries, the files in their places, and no lintian errors.
# Skipped (77) where the Debian tools are missing.
# Usage: check_package.sh CPACK BUILD-DIR OUT-DIR WITH-UI(0|1)
set -u
cpack=$1
build=$2
out=$3
ui=$4
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (sh scripts/setup.sh installs it)"; exit 77; }
done

rm -rf "$out"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
set -- "$out"/tarno_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: cpack made no tarno_*.deb in $out" >&2; exit 1; }
deb=$1

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q 'libc6 (>=' || fail "Depends has no versioned libc6: $depends"
if [ "$ui" = 1 ]; then
  echo "$depends" | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt widgets library: $depends"
fi

listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '{ print $6 }')
for f in ./usr/bin/tarno-cli ./usr/share/man/man1/tarno-cli.1.gz ./usr/share/doc/tarno/copyright \
         ./usr/share/doc/tarno/changelog.gz ./usr/share/tarno/examples/slotted-aloha.json \
         ./usr/share/tarno/examples/experiments/quick.json ./usr/share/tarno/examples/cluster/slurm-sweep.sh \
         ./usr/share/tarno/examples/lessons/lessons.json; do
  echo "$files" | grep -qxF "$f" || fail "the package lacks $f"
done
# The documentation folder's examples are a link to the data folder's.
echo "$listing" | grep -q ' \./usr/share/doc/tarno/examples -> \.\./\.\./tarno/examples$' ||
  fail "the package lacks the link ./usr/share/doc/tarno/examples -> ../../tarno/examples"
if [ "$ui" = 1 ]; then
  for f in ./usr/bin/tarno ./usr/share/applications/tarno.desktop ./usr/share/icons/hicolor/48x48/apps/tarno.png; do
    echo "$files" | grep -qxF "$f" || fail "the package lacks $f"
  done
fi

# Errors fail; the warnings left are listed in the output.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors on $deb"

[ $failures -eq 0 ] || exit 1
echo "package $deb is sound"
