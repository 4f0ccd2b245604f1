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

# One X server with a window manager for every GUI test of the run. Without
# one, about forty GUI tests would only skip: that is a failure, said plainly.
no_x() {
  echo "scripts/test.sh: $*: the GUI tests need Xvfb and openbox (scripts/setup-deps.sh installs them)" >&2
  exit 1
}
start_x() {
  if [ -n "${SNAPVANE_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return; fi
  command -v Xvfb >/dev/null || no_x "Xvfb is not installed"
  command -v openbox >/dev/null || no_x "openbox is not installed"
  command -v xdpyinfo >/dev/null || no_x "xdpyinfo is not installed"
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/tmp/snapvane-xvfb-$n.log 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      break
    fi
  done
  [ -n "${XVFB_PID:-}" ] || no_x "no free display number from :90 to :120"
  local up=""
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
  [ -n "$up" ] || no_x "Xvfb did not start on $DISPLAY ($(tail -3 "/tmp/snapvane-xvfb-${DISPLAY#:}.log" 2>/dev/null))"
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

# Skipped tests are counted from CTest's own report of each run. In CI
# (CI=true) every tool a test needs is installed, so a skip is a failure.
skipped_total=0
summary=""
run_suite() {
  local kind="$1" dir="$2" log skips skipped
  echo "=== $kind build ==="
  bash scripts/build.sh "$kind"
  echo "=== $kind tests ==="
  log="$(mktemp)"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 2>&1 | tee "$log"; then
    status=1
  fi
  skips="$(grep -E 'Test +#[0-9]+: .*\*\*\*Skipped' "$log" || true)"
  rm -f "$log"
  skipped=0
  [ -z "$skips" ] || skipped=$(printf '%s\n' "$skips" | wc -l)
  skipped_total=$((skipped_total + skipped))
  summary+="$kind build: $skipped skipped"$'\n'
  [ -z "$skips" ] || summary+="$skips"$'\n'
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
run_suite release build
run_suite sanitize build-sanitize
echo "=== skipped tests ==="
printf '%s' "$summary"
if [ "$skipped_total" -gt 0 ] && [ "${CI:-}" = true ]; then
  echo "scripts/test.sh: $skipped_total tests skipped; in CI a skipped test is a failure" >&2
  status=1
fi
exit $status
