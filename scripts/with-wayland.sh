#!/bin/sh
# Runs a command against a private headless Wayland compositor, sway, kwin_wayland or GNOME Shell,
# started with a runtime folder of its own, and stops exactly what it started, however the command
# ends. The command gets WAYLAND_DISPLAY as a full path (it keeps its own XDG_RUNTIME_DIR),
# QUIL_TEST_COMPOSITOR and QUIL_TEST_XKB_LAYOUT; under GNOME also the shell's session bus.
#   scripts/with-wayland.sh sway|kwin|gnome [--layout us|fr] [--data-dir DIR] [--xwayland] <command> [args...]
# --xwayland (sway only) starts Xwayland with the compositor and gives the command its DISPLAY.
# --data-dir puts DIR before /usr/share in KWin's XDG_DATA_DIRS: KWin grants its own protocols to
# clients whose executable a .desktop file there declares them for.
# The seat of a headless compositor has no keyboard: a client that types must keep a virtual
# keyboard of its own from the start, or the first keys are lost while clients bind theirs.
# GNOME Shell gets the tests' extension (tests/support/gnome), which gives its seat a keyboard and a
# pointer and lets the tests ask the shell for its windows: a headless shell offers neither. It also
# gets the extension that Quil ships (data/gnome-shell), both enabled.
set -u

compositor=${1:-}
shift
layout=us
data_dirs=/usr/local/share:/usr/share
xwayland=disable
while :; do
    case "${1:-}" in
    --layout) layout=$2; shift 2 ;;
    --xwayland) xwayland=force; shift ;;
    --data-dir) data_dirs="$(cd "$2" && pwd):$data_dirs"; shift 2 ;; # KWin takes absolute folders only
    *) break ;;
    esac
done
case "$compositor" in
sway | kwin | gnome) ;;
*) echo "usage: $0 sway|kwin|gnome [--layout LAYOUT] <command> [args...]" >&2; exit 2 ;;
esac

user=nobody
group=$(id -gn "$user")
compositor_pid=
dir=$(mktemp -d)
cleanup() {
    # The compositor leads a process group of its own, with whatever it started (dbus, Xwayland).
    # A signal in the compositor's first moments can go unheard: it gets a few seconds, then KILL.
    if [ -n "$compositor_pid" ]; then
        kill -TERM "-$compositor_pid" 2>/dev/null
        n=0
        while kill -0 "$compositor_pid" 2>/dev/null && [ $n -lt 50 ]; do
            sleep 0.1
            n=$((n + 1))
        done
        kill -KILL "-$compositor_pid" 2>/dev/null
        wait "$compositor_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Sway's home and runtime folder belong to its user; the command's runtime folder is its own.
chmod 755 "$dir"
mkdir -m 700 "$dir/home" "$dir/runtime" "$dir/client-runtime"
[ "$compositor" = sway ] && chown "$user:$group" "$dir/home" "$dir/runtime"
user_env="PATH=/usr/bin:/bin HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$dir/home/.config"

case "$compositor" in
sway)
    cat >"$dir/sway.conf" <<CONF
output HEADLESS-1 resolution 1280x1024
xwayland $xwayland
input type:keyboard xkb_layout $layout
CONF
    chmod 644 "$dir/sway.conf"
    # Sway refuses to run as root; a seat without devices is all it needs headless.
    # shellcheck disable=SC2086
    env -i $user_env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        setsid setpriv --reuid="$user" --regid="$group" --clear-groups \
        sway -c "$dir/sway.conf" >"$dir/compositor.log" 2>&1 &
    compositor_pid=$!
    ;;
kwin)
    # The packaged binary carries a file capability, which a container refuses to grant: a plain
    # copy runs. Its name must end in kwin_wayland, or KWin's own Qt platform plugin declines.
    mkdir "$dir/bin"
    cp /usr/bin/kwin_wayland "$dir/bin/kwin_wayland"
    chmod 755 "$dir/bin" "$dir/bin/kwin_wayland"
    mkdir -p "$dir/home/.config"
    printf '[Layout]\nLayoutList=%s\nUse=true\n' "$layout" >"$dir/home/.config/kxkbrc"
    # KWin reads a client's executable from /proc to find its .desktop file, which it cannot for
    # another user's processes: it runs as the tests' user. The software compositor: there is no
    # GPU here, and OpenGL through llvmpipe costs a core.
    # shellcheck disable=SC2086
    env -i $user_env XDG_DATA_DIRS="$data_dirs" KWIN_COMPOSE=Q QT_QPA_PLATFORM=wayland-org.kde.kwin.qpa \
        setsid dbus-run-session -- "$dir/bin/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts \
        --width 1280 --height 1024 --socket wayland-quil >"$dir/compositor.log" 2>&1 &
    compositor_pid=$!
    ;;
gnome)
    extension=quil-test@quil.test
    shipped=quil@org.example.quil
    mkdir -p "$dir/home/.local/share/gnome-shell/extensions"
    cp -r "$(dirname "$0")/../tests/support/gnome/$extension" "$(dirname "$0")/../data/gnome-shell/$shipped" \
        "$dir/home/.local/share/gnome-shell/extensions/"
    # The shell aborts without a system bus; a private one answers for the services it asks there
    # (none of them is needed headless).
    cat >"$dir/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/><allow user="*"/></policy>
</busconfig>
CONF
    # One process group: the system bus, the session bus and the shell go together.
    cat >"$dir/gnome.sh" <<SCRIPT
dbus-daemon --nofork --config-file="$dir/system-bus.conf" &
i=0
until [ -S "$dir/system-bus" ] || [ \$i -gt 300 ]; do sleep 0.05; i=\$((i + 1)); done
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system-bus
exec dbus-run-session -- sh -c '
    echo "\$DBUS_SESSION_BUS_ADDRESS" >"$dir/session-bus.new" && mv "$dir/session-bus.new" "$dir/session-bus"
    gsettings set org.gnome.shell disable-user-extensions false
    gsettings set org.gnome.shell enabled-extensions "[\"$extension\", \"$shipped\"]"
    gsettings set org.gnome.desktop.interface enable-animations false
    gsettings set org.gnome.desktop.input-sources sources "[(\"xkb\", \"$layout\")]"
    # The desktop portal that the bus starts picks its backends by the desktop; the shell serves
    # remote desktop sessions only with PipeWire and its session manager beside it.
    dbus-update-activation-environment XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    pipewire &
    i=0
    until [ -S "\$XDG_RUNTIME_DIR/pipewire-0" ] || [ \$i -gt 300 ]; do sleep 0.05; i=\$((i + 1)); done
    wireplumber &
    exec gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x1024'
SCRIPT
    # shellcheck disable=SC2086
    env -i $user_env XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland \
        setsid sh "$dir/gnome.sh" >"$dir/compositor.log" 2>&1 &
    compositor_pid=$!
    ;;
esac

# The compositor is up once its socket takes connections.
i=0
socket=
until [ -n "$socket" ]; do
    for s in "$dir/runtime"/wayland-*; do
        case "$s" in *.lock) continue ;; esac
        [ -S "$s" ] && socket=$s
    done
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$compositor_pid" 2>/dev/null; then
        echo "with-wayland: $compositor did not start" >&2
        cat "$dir/compositor.log" >&2
        exit 1
    fi
    [ -z "$socket" ] && sleep 0.05
done

display=
if [ "$xwayland" = force ]; then
    # wlroots writes the compositor's pid into the lock file of the display it starts Xwayland on.
    i=0
    until [ -n "$display" ]; do
        for lock in /tmp/.X*-lock; do
            [ -f "$lock" ] && [ "$(tr -d ' \n' <"$lock")" = "$compositor_pid" ] || continue
            n=${lock#/tmp/.X}
            display=":${n%-lock}"
        done
        i=$((i + 1))
        if [ $i -gt 300 ]; then
            echo "with-wayland: Xwayland did not start" >&2
            cat "$dir/compositor.log" >&2
            exit 1
        fi
        [ -z "$display" ] && sleep 0.05
    done
    # Xwayland admits only its own user: that user lets the command's user in.
    i=0
    until setpriv --reuid="$user" --regid="$group" --clear-groups env -i DISPLAY="$display" \
        xhost "+si:localuser:$(id -un)" >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then echo "with-wayland: Xwayland refused the command's user" >&2; exit 1; fi
        sleep 0.1
    done
fi

if [ "$compositor" = gnome ]; then
    # The shell's session bus, and the extension's functions there once the shell has enabled it.
    i=0
    until [ -f "$dir/session-bus" ] && DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/session-bus") gdbus call --session \
        -d org.gnome.Shell -o /org/gnome/Shell -m org.gnome.Shell.Eval 'global.quilTest !== undefined' 2>/dev/null \
        | grep -q "'true'"; do
        i=$((i + 1))
        if [ $i -gt 600 ] || ! kill -0 "$compositor_pid" 2>/dev/null; then
            echo "with-wayland: GNOME Shell did not enable the tests' extension" >&2
            cat "$dir/compositor.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/session-bus")
    export DBUS_SESSION_BUS_ADDRESS
    # The portal's dialogs are clients of the shell too.
    dbus-update-activation-environment WAYLAND_DISPLAY="$socket"
fi

export WAYLAND_DISPLAY="$socket"
export XDG_RUNTIME_DIR="$dir/client-runtime"
export QUIL_TEST_COMPOSITOR="$compositor"
export QUIL_TEST_XKB_LAYOUT="$layout"
export QUIL_TEST_COMPOSITOR_LOG="$dir/compositor.log"
if [ -n "$display" ]; then export DISPLAY="$display"; else unset DISPLAY; fi
"$@"
