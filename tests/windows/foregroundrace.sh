#!/bin/sh
# Shows Wine's foreground fault with tools/foregroundrace.cpp: two Wine processes, a target (that
# program's own, or Wine's Notepad with TARGET=notepad) and a keypad, clicked from the X server as a
# user clicks, ROUNDS times: into the target, then into the keypad, which brings the target forward.
#   scripts/with-x11.sh --wm openbox scripts/windows/with-wine.sh tests/windows/foregroundrace.sh \
#       build-windows/tests/windows/foregroundrace.exe [rounds]
set -eu
program=$1
rounds=${2:-10}
# The MinGW runtime's DLLs, as the tests' wine-run.sh finds them.
WINEPATH="Z:\\usr\\lib\\gcc\\x86_64-w64-mingw32\\12-posix;Z:\\usr\\x86_64-w64-mingw32\\lib;${WINEPATH:-}"
export WINEPATH
if [ "${TARGET:-own}" = notepad ]; then
    wine notepad 2>/dev/null &
    title="Untitled - Notepad"
else
    wine "$program" target 2>/dev/null &
    title="foregroundrace target"
fi
until xdotool search --name "^$title\$" >/dev/null 2>&1; do sleep 0.2; done
wine "$program" keypad "$title" 2>/dev/null | tr -d '\r' &
until xdotool search --name '^foregroundrace keypad$' >/dev/null 2>&1; do sleep 0.2; done
sleep 1
i=0
while [ $i -lt "$rounds" ]; do
    xdotool mousemove 200 200 click 1 # into the target: the manager gives it the X focus
    sleep 0.7
    xdotool mousemove 1100 200 click 1 # into the keypad, which hands the foreground to the target
    sleep 0.7
    i=$((i + 1))
done
echo "X active window: $(xdotool getactivewindow getwindowname)"
wineserver -k
