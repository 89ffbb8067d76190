#!/bin/sh
# Installs on Debian 12 whatever of the named packages is missing, through
# sudo when not root. A name may also be one of the two sets below:
#   program  what building and starting the desktop program needs
#   tests    what the test command needs besides: GoogleTest and Google
#            Benchmark, the window tools, sanitizers and fuzzing (clang),
#            the packaging checks, GNU parallel and ccache
#   sh scripts/setup.sh program tests
set -e
PROGRAM="build-essential cmake ninja-build pkg-config qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev \
nlohmann-json3-dev libcli11-dev fonts-liberation"
TESTS="libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth x11-utils xdotool imagemagick jwm \
clang libclang-rt-14-dev desktop-file-utils appstream dpkg-dev file man-db lintian parallel ccache"
missing=""
for name in "$@"; do
  case "$name" in
    program) list=$PROGRAM ;;
    tests) list=$TESTS ;;
    *) list=$name ;;
  esac
  for p in $list; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
