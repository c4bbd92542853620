#!/bin/sh
# Builds Quil and its tests with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every
# test against a private X server with a window manager. Then, as CI does, builds the Debian
# package, checks it with lintian, installs it with apt, runs the end-to-end test of the installed
# program as an ordinary user, and removes the package again. Last it cross-builds Quil for Windows
# and runs its tests under Wine (scripts/windows/test.sh); QUIL_TEST_WINDOWS=0 leaves that out.
#   sh scripts/test.sh                 everything (as root on Debian 12)
#   sh scripts/test.sh -R tst_pad      only the Linux CTest tests that the arguments select
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIL_SANITIZE=ON >/dev/null
cmake --build build-test
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=66"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
if [ $# -gt 0 ]; then
    exec scripts/with-x11.sh ctest --test-dir build-test --output-on-failure -j2 "$@"
fi
status=0
qt_build=
if [ "${QUIL_TEST_WINDOWS:-1}" != 0 ] \
    && [ ! -f "$(scripts/windows/build-qt-mingw.sh --print-prefix)/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    # A machine without the cached Qt for Windows starts building it now, on one core at the lowest
    # priority, and so uses what the Linux tests leave idle; the rest is built after them on all cores.
    # The build is a process group of its own, stopped as a whole.
    echo "test: building Qt for Windows beside the Linux tests (log: build-test/build-qt-mingw.log)"
    QUIL_QT_MINGW_JOBS=1 setsid nice -n 19 sh scripts/windows/build-qt-mingw.sh >build-test/build-qt-mingw.log 2>&1 &
    qt_build=$!
fi
scripts/with-x11.sh ctest --test-dir build-test --output-on-failure -j2 || status=$?
scripts/test-package.sh || status=$?
if [ -n "$qt_build" ]; then
    kill -TERM "-$qt_build" 2>/dev/null || true
    wait "$qt_build" 2>/dev/null || true
fi
if [ "${QUIL_TEST_WINDOWS:-1}" != 0 ]; then
    # The sanitizers' settings are for the Linux build.
    env -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS sh scripts/windows/test.sh || status=$?
fi
exit $status
