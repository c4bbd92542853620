#!/bin/sh
# Builds the Debian package, checks it with lintian, installs it with apt, runs the end-to-end test
# of the installed /usr/bin/quil (from build-test) as an ordinary user and the Wayland one under
# KWin, and removes the package.
# Run as root, after scripts/test.sh has built build-test.
set -eu
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    echo "test-package: installing the package needs root" >&2
    exit 1
fi
# A package left by an earlier run that was killed before it could remove it (or installed by hand
# on this test machine) would make the check below meaningless; it goes first, with a word.
if dpkg-query -W -f='${Status}' quil 2>/dev/null | grep -q 'install ok installed'; then
    echo "test-package: removing the quil package installed before ($(dpkg-query -W -f='${Version}' quil))" >&2
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -qq quil >/dev/null
fi

deb=$(scripts/build-deb.sh)
echo "test-package: $deb"
lintian --fail-on error,warning "$deb"

export DEBIAN_FRONTEND=noninteractive
# What apt would bring in besides the package itself goes again afterwards, and nothing else: the
# machine is left as it was, even with other installs going on meanwhile.
added=$(apt-get -o DPkg::Lock::Timeout=900 install -s --no-install-recommends "./$deb" |
    awk '/^Inst / && $2 != "quil" { print $2 }')
remove() {
    apt-get -o DPkg::Lock::Timeout=900 purge -y -qq quil $added >/dev/null
}
trap remove EXIT
[ -z "$added" ] || echo "test-package: the package brings" $added
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "./$deb" >/dev/null
test -x /usr/bin/quil
QUIL_INSTALLED=/usr/bin/quil scripts/with-x11.sh \
    ctest --test-dir build-test --output-on-failure -R '^tst_e2e_installed$'
# KDE's Wayland grant goes to the package's own desktop file: the installed program under KWin
# must get the window list and type.
QUIL_INSTALLED=/usr/bin/quil ctest --test-dir build-test --output-on-failure -R '^tst_e2e_wayland_kwin_us$'
trap - EXIT
remove
for p in quil $added; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        echo "test-package: $p is still installed" >&2
        exit 1
    fi
done
for f in /usr/bin/quil /usr/share/quil /usr/share/applications/org.example.quil.desktop; do
    if [ -e "$f" ]; then
        echo "test-package: $f is left after the package was removed" >&2
        exit 1
    fi
done
echo "test-package: installed, tested and removed"
