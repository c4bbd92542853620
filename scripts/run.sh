#!/bin/sh
# Builds Quil and starts it on the current X display.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIL_BUILD_TESTS=OFF -DQUIL_BUILD_BENCH=OFF >/dev/null
cmake --build build --target quil
exec build/quil/quil
