#!/bin/sh
# The portable zip and the installer of a cross build, used as a user would under Wine: quil.exe
# from the unpacked zip starts with nothing but the zip's own files; the installer puts the same
# files into the user's programs folder and registers an uninstaller, which takes them away again.
#   package-test.sh <repository> <build dir>
# Needs WINEPREFIX and DISPLAY: run under scripts/with-x11.sh and scripts/windows/with-wine.sh.
set -u
repo=$1
build=$2
work=$(mktemp -d)
quil_pid=
cleanup() {
    [ -n "$quil_pid" ] && kill "$quil_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# No search path of the build: the DLLs must come from beside quil.exe.
unset WINEPATH
export WINEDEBUG=-all

# Starts a quil.exe, waits for its window "Quil", and ends it.
runs() {
    wine "$1" >/dev/null 2>&1 &
    quil_pid=$!
    # A search fails outright when a window goes away during it: ask again until the deadline.
    deadline=$(($(date +%s) + 60))
    until xdotool search --onlyvisible --name '^Quil$' >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.5
    done
    kill "$quil_pid"
    wait "$quil_pid" 2>/dev/null
    quil_pid=
    return 0
}

sh "$repo/scripts/windows/package.sh" "$build" "$work/out" || fail "packaging failed"
zip=$(ls "$work"/out/quil-*-windows-x86_64.zip)
setup=$(ls "$work"/out/quil-*-setup.exe)

mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$zip") || fail "the zip does not unpack"
for f in quil.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    libstdc++-6.dll locale/en locale/es docs/1 docs/5; do
    [ -f "$work/unzipped/Quil/$f" ] || fail "the zip lacks Quil/$f"
done
runs "$work/unzipped/Quil/quil.exe" || fail "quil.exe from the zip shows no window"
echo "zip: $(unzip -l "$zip" | tail -1)"

local_app_data=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
installed=$(winepath -u "$local_app_data\\Programs\\Quil" 2>/dev/null)
[ -n "$installed" ] || fail "no folder for the user's programs"
wine "$setup" /S || fail "the installer failed"
[ -f "$installed/quil.exe" ] || fail "the installer put no quil.exe into $installed"
(cd "$work/unzipped/Quil" && find . -type f) | while read -r f; do
    [ -f "$installed/$f" ] || fail "the installer lacks $f"
done || exit 1
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quil' /v DisplayName 2>/dev/null \
    | grep -q Quil || fail "no uninstall entry"
runs "$installed/quil.exe" || fail "the installed quil.exe shows no window"

# In place (_?=), so that the uninstaller is done when it returns.
wine "$installed/uninstall.exe" /S "_?=$local_app_data\\Programs\\Quil" || fail "the uninstaller failed"
left=$(cd "$installed" && find . -type f ! -name uninstall.exe)
[ -z "$left" ] || fail "the uninstaller left: $left"
if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quil' >/dev/null 2>&1; then
    fail "the uninstall entry stays"
fi
echo "installer: $(wc -c <"$setup") bytes; installs, runs and uninstalls"
