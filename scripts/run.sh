#!/bin/sh
# Builds Quil and starts it on the current X display, as the user who runs this. Run as root, it
# first installs the Debian packages that the build needs; anyone else is told which are missing.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset run >/dev/null
cmake --build build --target quil
exec build/quil/quil
