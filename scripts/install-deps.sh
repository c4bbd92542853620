#!/bin/sh
# Installs the Debian packages that building (build), packaging (package), testing (test) or
# fuzzing (fuzz) Quil needs, when missing. Run by anyone else than root, it only names the missing
# packages and fails.
#   scripts/install-deps.sh build|package|test|fuzz
set -eu

build_packages="cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libxcb-ewmh-dev libxcb-xtest0-dev libxcb-xkb-dev libxkbcommon-x11-dev"
package_packages="$build_packages dpkg-dev file"
test_packages="$package_packages libbenchmark-dev xvfb openbox x11-utils x11-xserver-utils xdotool x11-xkb-utils xterm imagemagick dbus-daemon at-spi2-core python3-pyatspi python3-gi gir1.2-gtk-3.0 python3-tk xinput cnee libxcb-record0-dev libxcb-xfixes0-dev libxcb-xinput-dev appstream desktop-file-utils man-db lintian"
fuzz_packages="$build_packages clang"

case "${1:-}" in
build) packages=$build_packages ;;
package) packages=$package_packages ;;
test) packages=$test_packages ;;
fuzz) packages=$fuzz_packages ;;
*) echo "usage: $0 build|package|test|fuzz" >&2; exit 2 ;;
esac

missing=
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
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
