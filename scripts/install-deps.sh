#!/bin/sh
# Installs the Debian packages that building (build), packaging (package), testing (test),
# fuzzing (fuzz) or building and packaging for Windows (windows) Quil needs, when missing, and the
# Wayland protocol descriptions that no binary package ships. The tests include the Windows build
# and its tests under Wine. Run by anyone else than root, it only names what is missing and fails.
#   scripts/install-deps.sh build|package|test|fuzz|windows
set -eu

build_packages="cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libxcb-ewmh-dev libxcb-xtest0-dev libxcb-xkb-dev libxkbcommon-x11-dev libwayland-dev wayland-protocols plasma-wayland-protocols xz-utils"
package_packages="$build_packages dpkg-dev file"
test_packages="$package_packages ccache libbenchmark-dev xvfb openbox fluxbox i3-wm xfwm4 xfconf icewm mutter kwin-x11 x11-utils x11-xserver-utils xdotool x11-xkb-utils xterm imagemagick dbus-daemon at-spi2-core python3-pyatspi python3-gi gir1.2-gtk-3.0 python3-tk xinput cnee libxcb-record0-dev libxcb-xfixes0-dev libxcb-xinput-dev sway xwayland foot kwin-wayland gnome-shell qt6-wayland wl-clipboard grim appstream desktop-file-utils man-db lintian"
# Fonts for measuring and showing every shipped language: DejaVu covers Latin, Cyrillic, Arabic and
# Hebrew, Noto CJK Japanese and Chinese.
test_packages="$test_packages fonts-dejavu-core fonts-noto-cjk"
fuzz_packages="$build_packages clang"
# Qt for Windows is built from Debian's source package (dpkg-dev unpacks it) with the host's Qt tools.
windows_packages="cmake ninja-build qt6-base-dev dpkg-dev xz-utils g++-mingw-w64-x86-64 wine wine64 zip unzip nsis"
test_packages="$test_packages $windows_packages"

case "${1:-}" in
build) packages=$build_packages ;;
package) packages=$package_packages ;;
test) packages=$test_packages ;;
fuzz) packages=$fuzz_packages ;;
windows) packages=$windows_packages ;;
*) echo "usage: $0 build|package|test|fuzz|windows" >&2; exit 2 ;;
esac

missing=
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages:$missing" >&2
        echo "Install them (sudo apt-get install$missing) or run this as root." >&2
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    # shellcheck disable=SC2086
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing >/dev/null
fi

# The wlroots protocols (foreign toplevels, virtual keyboard, input method) are only in wlroots'
# source package. It comes from the machine's own Debian mirror through a source list, package
# lists and archive folder of our own, so the system's apt state stays as it is, and only the XML
# is kept: /var/cache/quil/protocols/wlroots-<version>/, with wlroots/ naming the current one.
[ "$1" = fuzz ] || [ "$1" = windows ] && exit 0
protocols=/var/cache/quil/protocols
apt_dir=/var/cache/quil/apt
[ -f "$protocols/wlroots/wlr-foreign-toplevel-management-unstable-v1.xml" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing the wlroots protocol descriptions in $protocols: run this as root to fetch them." >&2
    exit 1
fi
echo "Fetching the wlroots protocol descriptions"
mkdir -p "$protocols" "$apt_dir/lists/partial" "$apt_dir/cache"
apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 'Origin: Debian' | sort -u |
    while read -r site release component; do
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $site $release $component"
    done >"$apt_dir/sources.list"
apt_own() {
    apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
        -o DPkg::Lock::Timeout=900 -o APT::Sandbox::User=root "$@"
}
apt_own update -qq
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
(cd "$download" && apt_own source --download-only -qq wlroots)
dsc=$(ls "$download"/wlroots_*.dsc)
version=$(sed -n 's/^Version: //p' "$dsc")
into="$protocols/wlroots-$version"
rm -rf "$into.new"
mkdir -p "$into.new"
tar -xf "$download"/wlroots_*.orig.tar.* -C "$into.new" --strip-components=2 --wildcards '*/protocol/*.xml'
rm -rf "$into"
mv "$into.new" "$into"
ln -sfn "wlroots-$version" "$protocols/wlroots"
