#!/bin/sh
# Cross-builds Qt's Core, Gui, Widgets and Test for 64-bit Windows (x86_64-w64-mingw32) from Debian's
# own qt6-base source package, with the Debian Qt of the same version as the host Qt for moc, rcc
# and uic. The result lands in a cache folder named after the Qt version and a hash of everything
# that shapes the build; a machine that has built it once reuses it. Prints the folder on stdout;
# progress goes to stderr.
#   scripts/windows/build-qt-mingw.sh [--print-prefix]
# --print-prefix only prints where the build goes (or is), without building.
# QUIL_QT_MINGW_CACHE overrides the cache root (default /var/cache/quil/qt-mingw);
# QUIL_QT_MINGW_JOBS the number of compilers at once (default: one per core).
set -eu

qt_version=6.4.2
cache_root=${QUIL_QT_MINGW_CACHE:-/var/cache/quil/qt-mingw}
triple=x86_64-w64-mingw32
host_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake

# The Debian revision of the host Qt decides the source: moc and the libraries must agree.
deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
    echo "build-qt-mingw: qt6-base-dev is not installed" >&2
    exit 1
}
case "$deb_version" in
"$qt_version"+*) ;;
*) echo "build-qt-mingw: the host Qt is $deb_version, not $qt_version" >&2; exit 1 ;;
esac

# Only what Quil and its tests use; every feature below is off because nothing of ours needs it,
# and each one off is code that a fresh machine does not compile (see README, "Qt for Windows").
# OpenGL and Direct2D stay on: the windows platform plugin needs OpenGL, and with Direct2D off Qt 6.4
# leaves out the DirectWrite font database that the plugin still calls; Direct2D 1.1 goes, and with it
# the direct2d platform plugin, which compiles the windows plugin's sources a second time (57 files,
# about 13 % of the compiler's time) for a plugin that nothing of ours loads. The input dialog stays, since
# the Windows Vista style includes it. FreeType stays: the offscreen platform that the unit tests
# use needs it. HarfBuzz stays: without it Arabic and Hebrew are not shaped. Debian's source lacks
# wintab, which tablet events need.
# -O1 instead of Qt's -O2: a keypad asks little of Qt's speed, and the build takes less time.
# One option a line: a line may hold spaces.
options="
-DCMAKE_SYSTEM_NAME=Windows
-DCMAKE_SYSTEM_PROCESSOR=x86_64
-DCMAKE_C_COMPILER=$triple-gcc-posix
-DCMAKE_CXX_COMPILER=$triple-g++-posix
-DCMAKE_RC_COMPILER=$triple-windres
-DCMAKE_FIND_ROOT_PATH=/usr/$triple
-DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
-DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
-DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
-DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
-DCMAKE_BUILD_TYPE=Release
-DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON
-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG
-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG
-DBUILD_SHARED_LIBS=ON
-DQT_HOST_PATH=/usr
-DQT_HOST_PATH_CMAKE_DIR=$host_cmake_dir
-DQT_BUILD_EXAMPLES=OFF
-DQT_BUILD_TESTS=OFF
-DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_pkg_config=OFF
-DFEATURE_concurrent=OFF
-DFEATURE_dbus=OFF
-DFEATURE_network=OFF
-DFEATURE_printsupport=OFF
-DFEATURE_sql=OFF
-DFEATURE_xml=OFF
-DFEATURE_vulkan=OFF
-DFEATURE_tabletevent=OFF
-DFEATURE_zstd=OFF
-DFEATURE_system_zlib=OFF
-DFEATURE_system_pcre2=OFF
-DFEATURE_system_doubleconversion=OFF
-DFEATURE_system_png=OFF
-DFEATURE_system_jpeg=OFF
-DFEATURE_system_freetype=OFF
-DFEATURE_system_harfbuzz=OFF
-DFEATURE_jpeg=OFF
-DFEATURE_gif=OFF
-DFEATURE_ico=OFF
-DFEATURE_imageformat_ppm=OFF
-DFEATURE_imageformat_xbm=OFF
-DFEATURE_movie=OFF
-DFEATURE_pdf=OFF
-DFEATURE_textodfwriter=OFF
-DFEATURE_textmarkdownreader=OFF
-DFEATURE_textmarkdownwriter=OFF
-DFEATURE_textbrowser=OFF
-DFEATURE_syntaxhighlighter=OFF
-DFEATURE_undocommand=OFF
-DFEATURE_sessionmanager=OFF
-DFEATURE_systemtrayicon=OFF
-DFEATURE_graphicsview=OFF
-DFEATURE_graphicseffect=OFF
-DFEATURE_mdiarea=OFF
-DFEATURE_dockwidget=OFF
-DFEATURE_calendarwidget=OFF
-DFEATURE_datetimeedit=OFF
-DFEATURE_colordialog=OFF
-DFEATURE_fontdialog=OFF
-DFEATURE_filedialog=OFF
-DFEATURE_fontcombobox=OFF
-DFEATURE_wizard=OFF
-DFEATURE_keysequenceedit=OFF
-DFEATURE_lcdnumber=OFF
-DFEATURE_dial=OFF
-DFEATURE_splashscreen=OFF
-DFEATURE_columnview=OFF
-DFEATURE_tablewidget=OFF
-DFEATURE_treewidget=OFF
-DFEATURE_toolbox=OFF
-DFEATURE_errormessage=OFF
-DFEATURE_progressdialog=OFF
-DFEATURE_opengl=ON
-DFEATURE_direct2d=ON
-DFEATURE_direct2d1_1=OFF
-DFEATURE_inputdialog=ON
"
compiler=$($triple-g++-posix -dumpfullversion 2>/dev/null || echo none)
hash=$(printf '%s\n%s\n%s\n' "$deb_version" "$compiler" "$options" | sha256sum | cut -c1-12)
prefix=$cache_root/$qt_version-$hash

if [ "${1:-}" = --print-prefix ]; then
    echo "$prefix"
    exit 0
fi
# A folder under the final name exists only once a build has finished and been installed whole.
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
if ! flock -n 9; then
    echo "build-qt-mingw: waiting for another build of the cache" >&2
    flock 9
fi
# Another run may have finished it while this one waited.
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi

command -v "$triple-g++-posix" >/dev/null || { echo "build-qt-mingw: $triple-g++-posix is missing" >&2; exit 1; }

# The source comes through apt with a sources list of our own, built from the deb entries the machine
# already uses, so the system's lists stay as they are; apt checks the files against the signed index.
apt_dir=$cache_root/apt
src_dir=$cache_root/src/qt6-base_$deb_version
if [ ! -f "$src_dir.done" ]; then
    rm -rf "$apt_dir" "$src_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$cache_root/src"
    list=$apt_dir/deb-src.sources
    : >"$list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        grep -qi 'debian' "$f" || continue
        sed 's/^Types:.*$/Types: deb-src/' "$f" >>"$list"
        echo >>"$list"
    done
    legacy=$apt_dir/deb-src.list
    : >"$legacy"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f" >>"$legacy"
    done
    [ -s "$list" ] || [ -s "$legacy" ] || { echo "build-qt-mingw: no Debian mirror in /etc/apt" >&2; exit 1; }
    parts=$apt_dir/parts
    mkdir -p "$parts"
    [ -s "$list" ] && cp "$list" "$parts/"
    [ -s "$legacy" ] && cp "$legacy" "$parts/"
    set -- -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$parts" \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir" \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    echo "build-qt-mingw: fetching qt6-base $deb_version" >&2
    apt-get "$@" -qq update >&2
    download=$cache_root/src/download
    rm -rf "$download"
    mkdir -p "$download"
    (cd "$download" && apt-get "$@" -qq source --download-only "qt6-base=$deb_version" >&2)
    # dpkg-source applies Debian's patches, among them the security fixes of this revision.
    dpkg-source -x "$download"/qt6-base_*.dsc "$src_dir" >&2
    rm -rf "$download"
    touch "$src_dir.done"
fi

build_dir=$prefix.build
stage_dir=$prefix.stage
rm -rf "$stage_dir"
started=$(date +%s)
echo "build-qt-mingw: configuring in $build_dir" >&2
old_ifs=$IFS
IFS='
'
# shellcheck disable=SC2086
cmake -S "$src_dir" -B "$build_dir" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" $options >"$build_dir.configure.log" 2>&1 \
    || { tail -40 "$build_dir.configure.log" >&2; exit 1; }
IFS=$old_ifs
echo "build-qt-mingw: building (log: $build_dir.log)" >&2
nice -n 10 cmake --build "$build_dir" --parallel "${QUIL_QT_MINGW_JOBS:-$(nproc)}" >"$build_dir.log" 2>&1 || { tail -40 "$build_dir.log" >&2; exit 1; }
DESTDIR=$stage_dir cmake --install "$build_dir" >"$build_dir.install.log" 2>&1 || { tail -40 "$build_dir.install.log" >&2; exit 1; }
# The rename is the moment the cache becomes visible; an interrupted run leaves no folder under
# the final name.
mv "$stage_dir$prefix" "$prefix"
rm -rf "$stage_dir" "$build_dir"
echo "build-qt-mingw: built in $(($(date +%s) - started)) s" >&2
echo "$prefix"
