#!/bin/sh
# Runs a command against a private X server (Xvfb) with a window manager (openbox) on a free
# display, and stops exactly what it started, however the command ends.
#   scripts/with-x11.sh <command> [args...]
set -u

xvfb_pid=
wm_pid=
fifo_dir=$(mktemp -d)
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to the given descriptor.
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r display_number <"$fifo_dir/display" || { echo "with-x11: Xvfb did not start" >&2; cat "$fifo_dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_number"

# A private runtime folder: the single-instance lock and Qt's runtime files of the tests stay here.
export XDG_RUNTIME_DIR="$fifo_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$fifo_dir/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it owns the screen's WM selection.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "with-x11: openbox did not start" >&2; exit 1; fi
    sleep 0.05
done
# It owns the screen a little before it takes in windows: a probe window must be managed first.
xmessage -title quil-with-x11-probe probe >/dev/null 2>&1 &
probe_pid=$!
i=0
until xprop -name quil-with-x11-probe WM_STATE 2>/dev/null | grep -q 'Normal'; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then echo "with-x11: openbox manages no window" >&2; exit 1; fi
    sleep 0.02
done
kill "$probe_pid" 2>/dev/null
wait "$probe_pid" 2>/dev/null

"$@"
