#!/bin/sh
# Installs what the build needs on Debian 12, when it is missing.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev \
nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev googletest libbenchmark-dev \
fonts-liberation xvfb xauth x11-utils xdotool imagemagick jwm clang libclang-rt-14-dev \
desktop-file-utils appstream dpkg-dev file man-db lintian parallel ccache"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
