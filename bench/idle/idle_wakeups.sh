#!/bin/sh
# Wake-ups and X requests per second of a running quil in direct mode whose window is not focused,
# while nothing on the desktop changes, against a bare Qt window (idle, and polling once a second):
# voluntary context switches of all threads (each is a sleep that ended in a wake-up), the
# involuntary ones beside them (preemptions, which count how busy the machine is rather than the
# program), and the requests of its X connections, over a quiet period.
#   scripts/with-x11.sh bench/idle/idle_wakeups.sh <build folder> [seconds]
set -eu
build=${1:?usage: idle_wakeups.sh <build folder> [seconds]}
seconds=${2:-30}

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
    # Focus goes to a window of another program, as when the user works elsewhere.
    xdotool search --sync --name '^Focus holder$' windowactivate --sync >/dev/null 2>&1 || true
    sleep 1
    "$build/bench/xrequests" "$pid" "$seconds" >"$folder/requests" &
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
xterm -T 'Focus holder' -e sleep 1000000 &
holder=$!

measure "quil, direct mode" "$folder/quil"
measure "bare window" "$build/bench/startup/barewindow"
measure "bare window polling each second" "$build/bench/startup/barewindow" poll
