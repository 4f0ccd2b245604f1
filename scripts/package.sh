#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# README command three (optional): builds the Debian package from the tree
# and installs it.
#   scripts/package.sh [--no-install]
# The package is built in build-package/ (Release, no tests, no benchmarks);
# the .deb is left there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
install=1
[ "${1:-}" = "--no-install" ] && install=0
dir=build-package
# Debian's build flags, hardening included, as a package build gets them;
# snapvane-cli links Debian's shared libraries, as a package must.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPVANE_WERROR=ON -DBUILD_TESTING=OFF \
  -DSNAPVANE_BENCH=OFF -DSNAPVANE_CLI_STATIC=OFF -DSNAPVANE_DEBIAN_DOCS=ON \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/snapvane_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb="$(ls "$dir"/snapvane_*.deb)"
echo "Built $deb"
if [ "$install" = 1 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -qq --no-install-recommends "./$deb"
fi
