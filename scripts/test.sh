#!/bin/sh
# Builds Quil and its tests with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every
# test against a private X server with a window manager.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIL_SANITIZE=ON >/dev/null
cmake --build build-test
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=66"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec scripts/with-x11.sh ctest --test-dir build-test --output-on-failure -j2 "$@"
