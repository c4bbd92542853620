#!/bin/sh
# Cross-builds Quil for Windows and runs its tests as Windows programs under Wine, against a
# private X server with a window manager and a Wine prefix of their own.
#   scripts/windows/test.sh [ctest arguments...]
set -eu
cd "$(dirname "$0")/../.."
scripts/install-deps.sh test
scripts/windows/build.sh build-windows
exec scripts/with-x11.sh scripts/windows/with-wine.sh ctest --test-dir build-windows --output-on-failure -j2 "$@"
