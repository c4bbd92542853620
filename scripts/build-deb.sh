#!/bin/sh
# Builds the Debian package build-deb/quil_<version>_<arch>.deb and prints its name. Run as root,
# it first installs the Debian packages that the build needs.
#   sh scripts/build-deb.sh && sudo apt-get install ./build-deb/quil_*.deb
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
cmake --preset deb >/dev/null
cmake --build build-deb >&2
rm -f build-deb/quil_*.deb
(cd build-deb && cpack -G DEB >&2)
ls build-deb/quil_*_*.deb
