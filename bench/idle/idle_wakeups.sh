#!/bin/sh
# Wake-ups and X requests per second of a running quil in direct mode whose window is not focused,
# while nothing on the desktop changes, against a bare Qt window (idle, and polling once a second):
# voluntary context switches of all threads (each is a sleep that ended in a wake-up), the
# involuntary ones beside them (preemptions, which count how busy the machine is rather than the
# program), and the requests of its X connections, over a quiet period. Under sway (no DISPLAY)
# the same without the X requests; the programs run on Wayland there.
# The count starts [settle] seconds (2 unless given) after the focus moved. A timer of QtGui's
# (by its 30 s, the pixmap cache aging its entries) wakes quil once about 30 s after its last
# paint; a settle of 35 leaves it out.
#   scripts/with-x11.sh bench/idle/idle_wakeups.sh <build folder> [seconds] [settle]
#   scripts/with-wayland.sh sway sh bench/idle/idle_wakeups.sh <build folder> [seconds] [settle]
set -eu
build=${1:?usage: idle_wakeups.sh <build folder> [seconds] [settle]}
seconds=${2:-30}
settle=${3:-2}

# switches <pid> <voluntary_ctxt_switches|nonvoluntary_ctxt_switches>
switches() {
    total=0
    for status in /proc/"$1"/task/*/status; do
        n=$(awk -v key="$2:" '$1 == key {print $2}' "$status")
        total=$((total + n))
    done
    echo "$total"
}

measure() {
    name=$1
    shift
    "$@" &
    pid=$!
    sleep 2
    # Focus goes to a window of another program, as when the user works elsewhere; the keypad's one
    # look after that change (at most its poll interval, 1 s) is over before the count starts.
    if [ -n "${DISPLAY:-}" ]; then
        xdotool search --sync --name '^Focus holder$' windowactivate --sync >/dev/null 2>&1 || true
    else
        SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/../runtime/sway-ipc.* | head -n 1) swaymsg '[title="^Focus holder$"] focus' >/dev/null
    fi
    sleep "$settle"
    if [ -n "${DISPLAY:-}" ]; then
        "$build/bench/xrequests" "$pid" "$seconds" >"$folder/requests" &
    else
        sh -c "sleep $seconds; echo 'not counted (Wayland)'" >"$folder/requests" &
    fi
    counter=$!
    before=$(switches "$pid" voluntary_ctxt_switches)
    preempted=$(switches "$pid" nonvoluntary_ctxt_switches)
    sleep "$seconds"
    after=$(switches "$pid" voluntary_ctxt_switches)
    preempted=$(($(switches "$pid" nonvoluntary_ctxt_switches) - preempted))
    wait "$counter" || true
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$name: $(( (after - before) )) wake-ups in ${seconds} s = $(awk "BEGIN { printf \"%.2f\", ($after - $before) / $seconds }") per second ($preempted preemptions); X: $(cat "$folder/requests")"
}

folder=$(mktemp -d)
trap 'kill $holder 2>/dev/null; rm -rf "$folder"' EXIT
cp "$build/quil/quil" "$folder/quil"
cp -r "$build/quil/locale" "$folder/locale"
printf '[QuilPad]\nSetOverActiveWnd=-1\n' >"$folder/config.ini"
if [ -n "${DISPLAY:-}" ]; then
    xterm -T 'Focus holder' -e sleep 1000000 &
else
    export QT_QPA_PLATFORM=wayland
    foot -T 'Focus holder' sleep 1000000 &
fi
holder=$!

measure "quil, direct mode" "$folder/quil"
measure "bare window" "$build/bench/startup/barewindow"
measure "bare window polling each second" "$build/bench/startup/barewindow" poll
