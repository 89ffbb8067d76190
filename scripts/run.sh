#!/bin/sh
# Sets up, builds and starts the desktop program.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
sh scripts/build.sh
exec ./build/ui/tarno "$@"
