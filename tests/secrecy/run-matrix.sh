#!/bin/sh
# Builds quil with its tests and prints the table of targets and keyloggers: the real quil types a
# PIN into each target application while every logger watches the same private X server.
#   sh tests/secrecy/run-matrix.sh
set -eu
cd "$(dirname "$0")/../.."
scripts/install-deps.sh test
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target secrecy_matrix quil qttarget snoop >/dev/null
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=qt.qpa.xcb=false exec scripts/with-x11.sh build/tests/secrecy/secrecy_matrix
