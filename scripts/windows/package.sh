#!/bin/sh
# Packs a cross-built Quil for Windows: a portable zip (quil.exe with the Qt and MinGW runtime DLLs
# it loads, the Qt plugins it needs, locale\ and docs\), and an installer made with NSIS.
#   scripts/windows/package.sh <build dir> [<out dir>]
# The out dir (default <build dir>/package) receives quil-<version>-windows-x86_64.zip and
# quil-<version>-setup.exe.
set -eu

build=$(cd "${1:?usage: $0 <build dir> [<out dir>]}" && pwd)
out=${2:-$build/package}
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$build/quil/quil.exe" ] || { echo "package: no quil.exe in $build/quil" >&2; exit 1; }
[ -f "$build/package.env" ] || { echo "package: $build is no cross build for Windows" >&2; exit 1; }
. "$build/package.env"

objdump=x86_64-w64-mingw32-objdump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/Quil
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/quil/quil.exe" "$stage/"
cp -r "$build/quil/locale" "$build/quil/docs" "$stage/"
# Qt loads these by name at run time; nothing imports them. The windows platform plugin draws and
# takes input; the Vista style gives the native look.
cp "$QUIL_QT_PLUGINS/platforms/qwindows.dll" "$stage/platforms/"
cp "$QUIL_QT_PLUGINS/styles/qwindowsvistastyle.dll" "$stage/styles/"

# Every DLL that the program and its plugins import, found among the build's DLL folders; the
# system's own DLLs are found in none and stay out.
find_dll() {
    old_ifs=$IFS
    IFS=:
    for dir in $QUIL_DLL_PATH; do
        if [ -f "$dir/$1" ]; then
            IFS=$old_ifs
            echo "$dir/$1"
            return 0
        fi
    done
    IFS=$old_ifs
    return 1
}
queue="$stage/quil.exe $stage/platforms/qwindows.dll $stage/styles/qwindowsvistastyle.dll"
while [ -n "$queue" ]; do
    set -- $queue
    file=$1
    shift
    queue="$*"
    for name in $($objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        [ -f "$stage/$name" ] && continue
        if dll=$(find_dll "$name"); then
            cp "$dll" "$stage/$name"
            queue="$queue $stage/$name"
        fi
    done
done

# Debug information stays in the build: the package carries the code alone.
find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

mkdir -p "$out"
out=$(cd "$out" && pwd)
zip_name=quil-$QUIL_VERSION_TEXT-windows-x86_64.zip
rm -f "$out/$zip_name"
(cd "$work" && zip -qr -X "$out/$zip_name" Quil)
echo "package: $out/$zip_name"

if command -v makensis >/dev/null; then
    # The uninstaller removes what the installer put there and nothing else, whatever folder the
    # user chose; settings in the user's profile stay.
    (
        cd "$stage"
        find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|'
        find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|'
    ) >"$work/uninstall-files.nsh"
    setup_name=quil-$QUIL_VERSION_TEXT-setup.exe
    makensis -V2 -NOCD -DSTAGE="$stage" -DUNINSTALL_FILES="$work/uninstall-files.nsh" \
        -DVERSION="$QUIL_VERSION_TEXT" -DOUTFILE="$out/$setup_name" "$here/quil.nsi" >&2
    echo "package: $out/$setup_name"
fi
