#!/bin/sh
# Runs a command with a Wine prefix of its own, a copy of a pristine prefix that is made once per
# Wine version and kept in a cache folder, and stops the prefix's wineserver however the command
# ends. Windows programs need an X display: run this inside scripts/with-x11.sh.
#   scripts/windows/with-wine.sh <command> [args...]
# QUIL_WINE_CACHE overrides the cache root (default /var/cache/quil/wine).
set -u

cache_root=${QUIL_WINE_CACHE:-/var/cache/quil/wine}
# No Mono and no Gecko: a new prefix would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}

# What shapes the pristine prefix: the Wine build and the settings below.
settings='[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
'
key=$( (wine --version; printf '%s' "$settings") | sha256sum | cut -c1-12)
template=$cache_root/prefix-$key

make_template() {
    mkdir -p "$cache_root"
    exec 8>"$cache_root/.lock"
    flock 8
    if [ -f "$template/system.reg" ]; then
        exec 8>&-
        return 0
    fi
    work=$(mktemp -d "$cache_root/new.XXXXXX")
    echo "with-wine: making a Wine prefix (once per Wine version)" >&2
    # A crashing program must end, not wait in a debugger dialog.
    printf 'REGEDIT4\n\n%s' "$settings" >"$work/settings.reg"
    if ! WINEPREFIX=$work/prefix wineboot -i >"$work/log" 2>&1 \
        || ! WINEPREFIX=$work/prefix wine regedit /S "$work/settings.reg" >>"$work/log" 2>&1; then
        cat "$work/log" >&2
        WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
        rm -rf "$work"
        exec 8>&-
        return 1
    fi
    # Wine writes the registry files when its server ends.
    WINEPREFIX=$work/prefix wineserver -w
    # Debian's wineserver notes its socket folder here; a copy must find a folder of its own.
    rm -f "$work/prefix/wineserver"
    mv "$work/prefix" "$template"
    rm -rf "$work"
    exec 8>&-
}

[ -f "$template/system.reg" ] || make_template || { echo "with-wine: no Wine prefix" >&2; exit 1; }

run_dir=$(mktemp -d)
cleanup() {
    WINEPREFIX=$run_dir/prefix wineserver -k 2>/dev/null
    WINEPREFIX=$run_dir/prefix wineserver -w 2>/dev/null
    rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# system32 holds nearly all of the prefix's 700 MB and nothing writes to it: hard links make the
# copy take a moment. The rest, the registry above all, is copied.
mkdir "$run_dir/prefix"
tar -C "$template" --exclude=./drive_c/windows/system32 -cf - . | tar -C "$run_dir/prefix" -xf -
cp -al "$template/drive_c/windows/system32" "$run_dir/prefix/drive_c/windows/"
export WINEPREFIX="$run_dir/prefix"

"$@"
exit $?
