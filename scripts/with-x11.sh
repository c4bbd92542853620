#!/bin/sh
# Runs a command against a private X server (Xvfb) with a window manager (openbox unless --wm names
# fluxbox, i3, xfwm4, mutter, kwin or icewm) on a free display, and stops exactly what it started, however
# the command ends.
#   scripts/with-x11.sh [--wm openbox|fluxbox|i3|xfwm4|mutter|kwin|icewm] <command> [args...]
set -u

wm=openbox
if [ "${1:-}" = "--wm" ]; then
    wm=$2
    shift 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)

xvfb_pid=
wm_pid=
fifo_dir=$(mktemp -d)
stop_group() {
    # TERM, then KILL for a process that does not end within two seconds (fluxbox ignores TERM).
    kill -- "-$1" 2>/dev/null || return 0
    n=0
    while kill -0 -- "-$1" 2>/dev/null && [ $n -lt 20 ]; do sleep 0.1; n=$((n + 1)); done
    kill -KILL -- "-$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
cleanup() {
    # The window manager runs in a session of its own, with whatever it started (xfwm4's settings daemon).
    [ -n "$wm_pid" ] && stop_group "$wm_pid"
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

# The window manager keeps its own files in a home of its own.
mkdir -m 700 "$fifo_dir/home"
case "$wm" in
openbox) setsid openbox --sm-disable >"$fifo_dir/wm.log" 2>&1 & ;;
fluxbox)
    # No toolbar, and no wallpaper: its helper reports a missing viewer in a window of its own.
    mkdir -p "$fifo_dir/home/.fluxbox"
    printf 'background: none\n' >"$fifo_dir/home/.fluxbox/overlay"
    printf 'session.styleOverlay: %s\nsession.screen0.toolbar.visible: false\n' "$fifo_dir/home/.fluxbox/overlay" >"$fifo_dir/home/.fluxbox/init"
    HOME="$fifo_dir/home" setsid fluxbox -rc "$fifo_dir/home/.fluxbox/init" >"$fifo_dir/wm.log" 2>&1 &
    ;;
i3) HOME="$fifo_dir/home" setsid i3 -c "$here/tests/support/wm/i3.config" >"$fifo_dir/wm.log" 2>&1 & ;;
icewm) HOME="$fifo_dir/home" setsid icewm --replace >"$fifo_dir/wm.log" 2>&1 & ;;
# mutter and kwin_x11 want a session bus.
mutter) HOME="$fifo_dir/home" setsid dbus-run-session -- mutter --x11 --replace --sm-disable >"$fifo_dir/wm.log" 2>&1 & ;;
kwin) HOME="$fifo_dir/home" setsid dbus-run-session -- kwin_x11 --replace >"$fifo_dir/wm.log" 2>&1 & ;;
# xfwm4 reads its settings from xfconfd over a session bus of its own.
xfwm4) HOME="$fifo_dir/home" setsid dbus-run-session -- xfwm4 --compositor=off --sm-client-disable >"$fifo_dir/wm.log" 2>&1 & ;;
*) echo "with-x11: unknown window manager $wm" >&2; exit 2 ;;
esac
wm_pid=$!
export QUIL_TEST_WM="$wm"
# The window manager is up once it owns the screen's WM selection.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    if [ $i -gt 600 ]; then echo "with-x11: $wm did not start" >&2; cat "$fifo_dir/wm.log" >&2; exit 1; fi
    sleep 0.05
done
# It owns the screen a little before it takes in windows: a probe window must be managed first. A
# probe mapped in that moment may stay unmanaged for good, so an unmanaged one is tried again.
managed=
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    xmessage -title quil-with-x11-probe probe >/dev/null 2>&1 &
    probe_pid=$!
    i=0
    while [ $i -lt 100 ]; do
        if xprop -name quil-with-x11-probe WM_STATE 2>/dev/null | grep -q 'Normal'; then managed=1; break; fi
        i=$((i + 1))
        sleep 0.03
    done
    kill "$probe_pid" 2>/dev/null
    wait "$probe_pid" 2>/dev/null
    [ -n "$managed" ] && break
done
if [ -z "$managed" ]; then echo "with-x11: $wm manages no window" >&2; cat "$fifo_dir/wm.log" >&2; exit 1; fi

"$@"
