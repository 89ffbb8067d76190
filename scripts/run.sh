#!/bin/sh
# Sets up, builds and starts the desktop program.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh program
sh scripts/build.sh --program
exec ./build/ui/tarno "$@"
