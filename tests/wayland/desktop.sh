#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks of the headless Wayland test desktop itself (scripts/wayland-desktop.sh):
#   desktop.sh CASE COLOUR_CLIENT SOURCE_DIR POINTER
# CASE is one of
#   screenshot   the portal's Screenshot equals grim's picture of a Wayland
#                client with known colours; an interactive request fails at
#                once instead of waiting for a mouse; --size is honoured
#   input        the test mouse's moves, presses and drags, and wtype's keys,
#                reach a client at the places given
#   shortcuts    GlobalShortcuts is offered only with the fake backend, and
#                a bound shortcut's Activated and Deactivated reach the client
#   isolation    the desktop's user is not root, its /tmp is its own, no X
#                server is in reach unless --xwayland starts one
#   cleanup      CMD's exit code comes back; a timeout, a stray background
#                process and a killed run leave no process behind
set -euo pipefail
case_="$1"
client="$2"
src="$3"
pointer="${4:-}"
desktop="$src/scripts/wayland-desktop.sh"
here="$src/tests/wayland"
source "$src/tests/skip.sh"
py=/usr/bin/python3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Inside the desktop: start the colour client and wait until grim sees it.
if [ "$case_" = inside-client ]; then
  "$client" >"$WORK/client.out" 2>"$WORK/client.err" &
  for _ in $(seq 1 100); do
    grim "$WORK/grim.png" 2>/dev/null &&
      $py "$here/pictures.py" colours "$WORK/grim.png" $5 >/dev/null && exit 0
    sleep 0.1
  done
  cat "$WORK/client.out" "$WORK/client.err" >&2
  $py "$here/pictures.py" colours "$WORK/grim.png" $5 >&2 || true
  fail "the colour client did not appear on the desktop"
fi

work="$(mktemp -d "$PWD/desktop-$case_.XXXXXX")"
trap 'rm -rf "$work"' EXIT
run() {  # run [DESKTOP OPTIONS...] -- CMD...
  local opts=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  WORK="$work" bash "$desktop" --own "$work" --timeout 60 "${opts[@]}" run "$@"
}

# Known colours of the client (see colour_client.cpp) on a 1280x800 output.
probes="100,100=200,30,40 1000,100=30,160,60 100,700=40,60,200 1000,700=230,200,40"
probes+=" 10,393=10,10,245 300,406=44,44,211 0,0=0,0,0 1,0=255,255,255 15,15=0,0,0"

case "$case_" in
  screenshot)
    command -v grim >/dev/null || skip "grim is not installed"
    run -- bash -c '
      set -e
      bash "$0" inside-client "$1" "$2" "" "$3"
      $4 "$2/tests/wayland/portal_client.py" screenshot "$WORK/portal.png"
      grim "$WORK/grim-after.png"
      # Nothing moves on the desktop, so both grim pictures are the same moment.
      $4 "$2/tests/wayland/pictures.py" same "$WORK/grim.png" "$WORK/grim-after.png"
      $4 "$2/tests/wayland/pictures.py" same "$WORK/portal.png" "$WORK/grim.png"
      $4 "$2/tests/wayland/pictures.py" colours "$WORK/portal.png" $5
      start=$(date +%s)
      if $4 "$2/tests/wayland/portal_client.py" screenshot "$WORK/interactive.png" --interactive >"$WORK/i.out"; then
        echo "an interactive screenshot succeeded without anybody to choose" >&2; exit 1
      fi
      grep -qx "response 2" "$WORK/i.out" || { cat "$WORK/i.out" >&2; exit 1; }
      [ $(( $(date +%s) - start )) -lt 10 ]
    ' "$0" "$client" "$src" "$probes" "$py" "$probes" || fail "the portal picture is not grim's"
    run --size 640x480 -- bash -c 'grim "$WORK/small.png" && $0 "$1" size "$WORK/small.png"' \
      "$py" "$here/pictures.py" >"$work/size.out"
    [ "$(cat "$work/size.out")" = 640x480 ] || fail "--size 640x480 gave $(cat "$work/size.out")"
    ;;
  input)
    command -v wtype >/dev/null || skip "wtype is not installed"
    run -- bash -c '
      set -e
      bash "$0" inside-client "$1" "$2" "" "$3"
      "$4" move 300 200 press move 310 205 release drag 600 500 40 30 press right release right
      # A new keyboard, like a new pointer, needs a moment to reach the client.
      wtype -s 300 -k Escape
      sleep 0.3' "$0" "$client" "$src" "$probes" "$pointer" || fail "the input tools failed"
    # Left is button 1, right 2; a drag reports the left button held at the
    # press and nothing held at the release.
    want="press 300 200 1
release 310 205 0
press 600 500 1
release 40 30 0
press 40 30 2
release 40 30 0
key Esc"
    grep -qx 'shown 1280x800' "$work/client.out" || fail "the client was not shown full-screen"
    got="$(grep -v '^shown' "$work/client.out")"
    [ "$got" = "$want" ] || fail "the client saw"$'\n'"$got"$'\n'"instead of"$'\n'"$want"
    ;;
  shortcuts)
    run -- $py "$here/portal_client.py" interfaces >"$work/plain.txt"
    grep -qx org.freedesktop.portal.Screenshot "$work/plain.txt" || fail "no Screenshot portal: $(cat "$work/plain.txt")"
    ! grep -q GlobalShortcuts "$work/plain.txt" || fail "GlobalShortcuts offered without the fake backend"
    run --shortcuts -- bash -c '$0 "$1" interfaces | grep -qx org.freedesktop.portal.GlobalShortcuts &&
      $0 "$1" shortcuts MyHotkeyF5,MyHotkeyF6,MyHotkeyF7,MyHotkeyF8 MyHotkeyF7' \
      "$py" "$here/portal_client.py" >"$work/fake.txt" || { cat "$work/fake.txt" >&2; fail "the fake shortcuts did not work"; }
    grep -qx "bound MyHotkeyF5,MyHotkeyF6,MyHotkeyF7,MyHotkeyF8" "$work/fake.txt" || fail "bound: $(cat "$work/fake.txt")"
    grep -qx "sent to 1 sessions" "$work/fake.txt" || fail "$(cat "$work/fake.txt")"
    ;;
  isolation)
    echo host >/tmp/snapvane-desktop-host-marker.$$
    run -- bash -c '
      set -e
      [ "$(id -u)" -ne 0 ] || { echo "the desktop runs as root" >&2; exit 1; }
      [ ! -e /tmp/snapvane-desktop-host-marker.$0 ] || { echo "the host /tmp is visible" >&2; exit 1; }
      [ -z "${DISPLAY:-}" ] && [ ! -e /tmp/.X11-unix ] || { echo "an X server is in reach" >&2; exit 1; }
      [ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ] && [ -O "$XDG_RUNTIME_DIR" ]
      [ "$XDG_CURRENT_DESKTOP" = sway:gnome ] && [ "$XDG_SESSION_TYPE" = wayland ] && [ "$QT_QPA_PLATFORM" = wayland ]
      echo inside >/tmp/out.png
      touch "$WORK/written"' $$ || { rm -f /tmp/snapvane-desktop-host-marker.$$; fail "isolation"; }
    rm -f /tmp/snapvane-desktop-host-marker.$$
    [ -e "$work/written" ] || fail "the desktop could not write into the folder given with --own"
    run --xwayland -- bash -c 'xdpyinfo | grep -q "dimensions: *1280x800 pixels"' ||
      fail "--xwayland gave no X display of the output's size"
    ! grep -qs inside /tmp/out.png || fail "the desktop's /tmp/out.png reached the host"
    ;;
  cleanup)
    # The stray processes carry "$tag-$id" in their command line, made
    # inside the desktop, so only they match (never the desktop's own
    # command line, which holds the two halves apart).
    tag="snapvane-desktop-stray"
    id="$$-$RANDOM"
    token="$tag-$id"
    stray() { pgrep -f "$token" || true; }
    sleeper='exec bash -c "sleep 300; : $0-$1"'

    rc=0
    run -- bash -c 'exit 7' || rc=$?
    [ "$rc" = 7 ] || fail "exit code 7 came back as $rc"
    # A process left in the background by CMD, even in a session of its own.
    run -- bash -c 'setsid bash -c "$2" "$0" "$1" </dev/null >/dev/null 2>&1 & sleep 0.5; exit 0' "$tag" "$id" "$sleeper"
    [ -z "$(stray)" ] || fail "a background process outlived the desktop: $(stray)"
    start=$(date +%s)
    rc=0
    WORK="$work" bash "$desktop" --timeout 2 run bash -c "$sleeper" "$tag" "$id" 2>"$work/timeout.err" || rc=$?
    [ "$rc" = 124 ] || fail "a timed-out command gave $rc"
    grep -q "timed out after 2s" "$work/timeout.err" || fail "no timeout message: $(cat "$work/timeout.err")"
    [ $(($(date +%s) - start)) -lt 30 ] || fail "the timeout took too long"
    [ -z "$(stray)" ] || fail "a timed-out command outlived the desktop"
    # The whole desktop killed from outside, as a test harness does.
    bash "$desktop" run bash -c "$sleeper" "$tag" "$id" &
    pid=$!
    for _ in $(seq 1 100); do [ -n "$(stray)" ] && break; sleep 0.1; done
    [ -n "$(stray)" ] || fail "the desktop did not start its command"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do [ -z "$(stray)" ] && break; sleep 0.1; done
    [ -z "$(stray)" ] || fail "killing the desktop left its processes behind: $(stray)"
    # Bad use is a clear message.
    rc=0
    bash "$desktop" --size big run true 2>"$work/bad.err" || rc=$?
    [ "$rc" = 1 ] && grep -q "wants WxH" "$work/bad.err" || fail "a bad --size: $rc $(cat "$work/bad.err")"
    ;;
  *) fail "unknown case $case_" ;;
esac
echo "PASS: $case_"
