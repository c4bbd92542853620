#!/bin/sh
# Cross-builds Quil and its tests for 64-bit Windows with the cached Qt for MinGW (built first when
# missing). Prints nothing but the build's own output.
#   scripts/windows/build.sh [<build dir>]      default: build-windows
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build-windows}
qt=$(scripts/windows/build-qt-mingw.sh)
cmake --preset windows -B "$build" -DQUIL_QT_PREFIX="$qt" >/dev/null
cmake --build "$build"
