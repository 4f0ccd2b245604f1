#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: builds the Debian package, checks it with lintian, installs it on this
# machine, uses the installed programs (version, a conversion, captures and
# a start from the desktop entry under Xvfb), validates the installed
# desktop entry and metainfo, and removes the package again. Needs root
# (or sudo) to install.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
T="$(mktemp -d)"
fail() { echo "package check: $*" >&2; exit 1; }

bash scripts/package.sh --no-install
deb="$(ls build-package/snapvane_*.deb)"

echo "=== lintian ==="
lintian --fail-on error "$deb" >"$T/lintian.log" 2>&1 || { cat "$T/lintian.log"; fail "lintian reports errors"; }
grep -v "running with root privileges" "$T/lintian.log" || true

echo "=== install ==="
$SUDO apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

/usr/bin/snapvane-cli --version | grep -qx "snapvane-cli [0-9.]*" || fail "installed snapvane-cli --version"
/usr/bin/snapvane-cli convert tests/data/cli/small.bmp "$T/small.png" --op rotate=90 || fail "conversion"
[ "$(identify -format '%wx%h' "$T/small.png")" = 6x8 ] || fail "the converted picture is not 6 x 8"
man -w snapvane-cli | grep -q '^/usr/share/man/man1/snapvane-cli.1.gz$' || fail "man does not find snapvane-cli(1)"
desktop-file-validate --no-hints /usr/share/applications/org.snapvane.Snapvane.desktop || fail "desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/org.snapvane.Snapvane.metainfo.xml || fail "metainfo"

echo "=== installed programs under Xvfb ==="
for n in $(seq 170 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$T/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    break
  fi
done
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$T/openbox.log" 2>&1 &
WM_PID=$!
sleep 0.5
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/snapvane-test-bus}"
export SNAPVANE_CONFIG="$T/softinit.ini"
/usr/bin/snapvane-cli capture desktop -o "$T/cli.png" || fail "snapvane-cli capture"
[ "$(identify -format '%wx%h' "$T/cli.png")" = 1024x768 ] || fail "the command-line capture is not 1024 x 768"
/usr/bin/snapvane --capture desktop -o "$T/gui.bmp" || fail "snapvane --capture"
[ "$(identify -format '%wx%h' "$T/gui.bmp")" = 1024x768 ] || fail "the program's capture is not 1024 x 768"

# The menu entry starts the program: its window appears.
dex /usr/share/applications/org.snapvane.Snapvane.desktop >"$T/dex.log" 2>&1 &
win=""
for _ in $(seq 1 100); do
  win="$(xdotool search --onlyvisible --class snapvane 2>/dev/null | head -n 1)" && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window after starting the desktop entry ($(cat "$T/dex.log"))"
APP_PID="$(xdotool getwindowpid "$win")"
[ "$(readlink "/proc/$APP_PID/exe")" = /usr/bin/snapvane ] || fail "the window is not the installed program's"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

echo "=== remove ==="
files="$(dpkg -L snapvane | grep -v '/$')"
$SUDO apt-get remove -y -qq snapvane >/dev/null
dpkg-query -W -f='${Status}' snapvane 2>/dev/null | grep -q "install ok installed" && fail "still installed"
for f in $files; do
  [ -d "$f" ] && continue
  [ ! -e "$f" ] || fail "left behind after removal: $f"
done
echo "package check: ok"
