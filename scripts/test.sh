#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# README command two: installs what is missing, builds, and runs every test
# twice: once in the normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. GUI tests run under Xvfb with openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

jobs="$(nproc)"
status=0

# One X server with a window manager for every GUI test of the run.
start_x() {
  if [ -n "${SNAPVANE_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return; fi
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/tmp/snapvane-xvfb-$n.log 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/tmp/snapvane-openbox.log 2>&1 &
  WM_PID=$!
  sleep 0.5
}
stop_x() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap stop_x EXIT
start_x
export QT_QPA_PLATFORM=xcb
# Without a session bus, every Qt program started by a test would fork to try
# to launch one; under the sanitizer such a fork can leave a stuck child that
# still holds the program's single-instance socket. Point at a bus that does
# not exist instead, so the connection fails at once.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/snapvane-test-bus}"

run_suite() {
  local kind="$1" dir="$2"
  echo "=== $kind build ==="
  bash scripts/build.sh "$kind"
  echo "=== $kind tests ==="
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600; then
    status=1
  fi
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
run_suite release build
run_suite sanitize build-sanitize
exit $status
