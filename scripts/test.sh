#!/bin/sh
# Builds Quil and its tests with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every
# test against a private X server with a window manager. Then, as CI does, builds the Debian
# package, checks it with lintian, installs it with apt, runs the end-to-end test of the installed
# program as an ordinary user, and removes the package again. Last it cross-builds Quil for Windows
# and runs its tests under Wine; QUIL_TEST_WINDOWS=0 leaves that out.
#   sh scripts/test.sh                 everything (as root on Debian 12)
#   sh scripts/test.sh -R tst_pad      only the Linux CTest tests that the arguments select
# Prints a line per stage with its result and duration, and last "N passed, N failed" (CTest
# entries and the package test; a build that fails counts as one failure). Exits non-zero when any
# stage failed.
set -eu
cd "$(dirname "$0")/.."
here=$PWD
windows=${QUIL_TEST_WINDOWS:-1}

t0=$(date +%s)
scripts/install-deps.sh test
# A machine that runs this again compiles only what changed (the Linux, package and Windows builds;
# CMake takes the launcher from the environment). Paths inside the checkout are hashed relative to
# it, so another clone on the same machine finds the same objects.
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR=${CCACHE_DIR:-/var/cache/quil/ccache}
    export CCACHE_BASEDIR=$here CCACHE_NOHASHDIR=1 CMAKE_CXX_COMPILER_LAUNCHER=ccache
    mkdir -p "$CCACHE_DIR"
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=66"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

if [ $# -gt 0 ]; then
    cmake --preset test >/dev/null
    cmake --build build-test
    exec scripts/with-x11.sh ctest --test-dir build-test --output-on-failure -j2 "$@"
fi

passed=0
failed=0
status=0
summary=
logs=$here/build-test/logs

now() { date +%s; }
# stage NAME RESULT SECONDS: one line now and one in the summary at the end.
stage() {
    line=$(printf 'stage: %-26s %-8s %5d s' "$1" "$2" "$3")
    echo "$line"
    summary="$summary$line
"
    [ "$2" != failed ] || status=1
}
# Adds what a CTest log counted; a log without CTest's closing line counts as one failure. True
# when every test passed.
count_ctest() {
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1) || true
    if [ -z "$line" ]; then
        failed=$((failed + 1))
        return 1
    fi
    n_failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
    n_all=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
    failed=$((failed + n_failed))
    passed=$((passed + n_all - n_failed))
    [ "$n_failed" -eq 0 ]
}
# ctest_stage NAME LOG COMMAND...: runs a CTest command, shows its output and keeps it in LOG.
ctest_stage() {
    name=$1
    log=$2
    shift 2
    started_at=$(now)
    "$@" 2>&1 | tee "$log"
    if count_ctest "$log"; then
        stage "$name" passed $(($(now) - started_at))
    else
        stage "$name" failed $(($(now) - started_at))
    fi
}

stage "set-up (packages)" done $(($(now) - t0))

mkdir -p "$logs"
# The Qt for Windows (built once per machine, and on a fresh machine the longest step) and the
# Windows cross-build go on beside the Linux stages. They run in a session of their own, whose
# scheduling group gets the lowest weight, so that they take only what the Linux build and tests
# leave idle; with the group's weight alone, a separate session would get half the machine.
bg=
bg_started=$(now)
if [ "$windows" != 0 ]; then
    if [ -f "$(scripts/windows/build-qt-mingw.sh --print-prefix)/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        qt_state=cached
    else
        qt_state=built
        echo "test: building Qt for Windows beside the Linux stages (log: build-test/logs/windows-build.log)"
    fi
    setsid sh -c '
        echo 19 >/proc/self/autogroup 2>/dev/null
        t=$(date +%s)
        env -u CMAKE_CXX_COMPILER_LAUNCHER sh scripts/windows/build-qt-mingw.sh >/dev/null || exit 1
        echo $(($(date +%s) - t)) >"$1/qt-seconds"
        exec scripts/windows/build.sh build-windows' sh "$logs" >"$logs/windows-build.log" 2>&1 &
    bg=$!
fi
# The background job's group back to the ordinary weight, once nothing else runs.
full_weight() {
    # (The job may have ended already; the shell reports a failed redirection on its own stderr.)
    [ -z "$bg" ] || { echo 0 >"/proc/$bg/autogroup"; } 2>/dev/null || true
}
stop_bg() {
    [ -z "$bg" ] || kill -TERM "-$bg" 2>/dev/null || true
}
trap stop_bg EXIT
trap 'exit 130' INT TERM

t=$(now)
if cmake --preset test >"$logs/linux-build.log" 2>&1 \
    && cmake --build build-test >>"$logs/linux-build.log" 2>&1; then
    stage "Linux build" passed $(($(now) - t))
    ctest_stage "Linux tests" "$logs/linux-tests.log" scripts/with-x11.sh ctest --test-dir build-test --output-on-failure -j2
else
    tail -40 "$logs/linux-build.log"
    stage "Linux build" failed $(($(now) - t))
    stage "Linux tests" skipped 0
    failed=$((failed + 1))
fi

t=$(now)
if scripts/test-package.sh; then
    passed=$((passed + 1))
    stage "package" passed $(($(now) - t))
else
    failed=$((failed + 1))
    stage "package" failed $(($(now) - t))
fi

if [ -n "$bg" ]; then
    t=$(now)
    full_weight
    if wait "$bg"; then
        bg_result=passed
    else
        bg_result=failed
        tail -40 "$logs/windows-build.log"
    fi
    bg=
    if [ -f "$logs/qt-seconds" ]; then
        stage "Qt for Windows ($qt_state)" passed "$(cat "$logs/qt-seconds")"
    elif [ "$qt_state" = built ]; then
        stage "Qt for Windows (built)" failed $(($(now) - bg_started))
    fi
    # What the Linux stages left idle went into the Windows build; this is what was still to wait.
    stage "Windows build (the rest)" $bg_result $(($(now) - t))
    if [ $bg_result = passed ]; then
        ctest_stage "Windows tests" "$logs/windows-tests.log" env -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS \
            scripts/with-x11.sh scripts/windows/with-wine.sh ctest --test-dir build-windows --output-on-failure -j2
    else
        failed=$((failed + 1))
        stage "Windows tests" skipped 0
    fi
fi

echo
printf '%s' "$summary"
echo "test: $(($(now) - bg_started)) s in all after the set-up"
echo "$passed passed, $failed failed"
exit $status
