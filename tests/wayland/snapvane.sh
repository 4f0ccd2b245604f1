#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Snapvane on the headless Wayland desktop (scripts/wayland-desktop.sh),
# with SNAPVANE_PLATFORM unset: the program has to find the portal itself.
#   snapvane.sh CASE BUILD_DIR SOURCE_DIR
# CASE is one of
#   desktop     the desktop capture of a client with known colours equals
#               grim's picture of the same moment, from snapvane and from
#               snapvane-cli (PNG, BMP, and the clipboard after it ended)
#   region      the region capture of dragged rectangles (forwards,
#               backwards, one pixel) equals that area of grim's picture;
#               Escape cancels
#   disabled    window, object and screen captures fail with their hint
#               and write nothing, from snapvane and snapvane-cli
#   xwayland    the program run as an X11 client of XWayland still captures
#               through the portal (an X11 grab there would miss the
#               Wayland-native colour client)
#   shortcuts   with a GlobalShortcuts backend, the program binds F5 to F8
#               and an Activated shortcut runs its capture
set -euo pipefail
case_="$1"
build="$2"
src="$3"
source "$src/tests/skip.sh"
py=/usr/bin/python3
here="$src/tests/wayland"
app="$build/src/app/snapvane"
cli="$build/src/cli/snapvane-cli"
client="$build/tests/wayland/snapvane_colour_client"
pointer="$build/tests/wayland/snapvane_wl_pointer"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The hints of the commands a Wayland desktop cannot do.
hint_window="Not available on this desktop: Wayland does not let programs see other windows. Capture the Desktop or an Area instead."
hint_screen="Not available on this desktop: Wayland does not tell programs where the mouse is. Capture the Desktop or an Area instead."

# Known colours of the colour client on the 1280x800 output.
probes="100,100=200,30,40 1000,100=30,160,60 100,700=40,60,200 1000,700=230,200,40 0,0=0,0,0 1,0=255,255,255"

if [ "$case_" != inside ]; then
  command -v grim >/dev/null || skip "grim is not installed"
  for f in "$app" "$cli" "$client" "$pointer"; do [ -x "$f" ] || fail "$f is not built"; done
  work="$(mktemp -d "$PWD/snapvane-$case_.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  opts=()
  [ "$case_" != shortcuts ] || opts+=(--shortcuts)
  [ "$case_" != xwayland ] || opts+=(--xwayland)
  printf '[Options]\ndelaybeforecapturing=0\nenablehotkeys=1\nminimize=1\n' >"$work/softinit.ini"
  WORK="$work" bash "$src/scripts/wayland-desktop.sh" --own "$work" --timeout 120 "${opts[@]}" \
    run bash "$0" inside "$build" "$src" "$case_"
  echo "PASS: $case_"
  exit 0
fi

# From here on: inside the desktop.
case_="$4"
unset SNAPVANE_PLATFORM
export SNAPVANE_CONFIG="$WORK/softinit.ini" SNAPVANE_PORTAL_TIMEOUT_MS=15000

# Starts the colour client and waits until grim sees it whole.
"$client" >"$WORK/client.out" 2>"$WORK/client.err" &
for _ in $(seq 1 100); do
  grim "$WORK/before.png" 2>/dev/null && $py "$here/pictures.py" colours "$WORK/before.png" $probes >/dev/null &&
    break
  sleep 0.1
done
$py "$here/pictures.py" colours "$WORK/before.png" $probes >&2 || fail "the colour client did not appear"

# After a capture: the desktop shows what it showed before (so grim's
# picture is that of the capture's moment), and OUT equals it in RECT.
same_as_desktop() {  # OUT [X,Y,W,H]
  grim "$WORK/after.png"
  $py "$here/pictures.py" same "$WORK/before.png" "$WORK/after.png" || fail "the desktop changed during the capture"
  $py "$here/pictures.py" same "$1" "$WORK/before.png" ${2:+"$2"} || fail "$1 is not the desktop's picture ${2:-}"
}

# Waits until process PID shows a full-screen window over the whole output
# (a tiled main window covers it too, but is not full-screen).
wait_fullscreen() {
  local i
  for i in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || return 1
    if $py "$here/windows.py" "$1" | grep -q " 0,0,1280,800 fullscreen "; then
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  $py "$here/windows.py" >&2
  return 1
}

# expect_exit PID CODE: waits (at most 20 s) for PID and checks its code.
expect_exit() {
  local i rc=0
  for i in $(seq 1 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && { kill "$1"; fail "process $1 did not end"; }
  wait "$1" || rc=$?
  [ "$rc" = "$2" ] || fail "exit code $rc instead of $2"
}

case "$case_" in
  desktop)
    "$app" --capture desktop -o "$WORK/app.png" || fail "snapvane --capture desktop failed"
    same_as_desktop "$WORK/app.png"
    "$cli" capture desktop -o "$WORK/cli.png" || fail "snapvane-cli capture desktop failed"
    same_as_desktop "$WORK/cli.png"
    "$cli" capture desktop -o "$WORK/cli.bmp" || fail "snapvane-cli capture desktop to BMP failed"
    same_as_desktop "$WORK/cli.bmp"
    # Onto the clipboard: wl-copy keeps serving it after snapvane-cli ended.
    "$cli" capture desktop --clipboard || fail "snapvane-cli capture desktop --clipboard failed"
    wl-paste --type image/png >"$WORK/clip.png" || fail "nothing on the clipboard after the capture"
    same_as_desktop "$WORK/clip.png"
    ;;
  xwayland)
    [ -n "${DISPLAY:-}" ] || fail "no XWayland display"
    QT_QPA_PLATFORM=xcb "$app" --capture desktop -o "$WORK/x11.png" || fail "snapvane on XWayland failed"
    same_as_desktop "$WORK/x11.png"
    ;;
  region)
    # drag from, to: the rectangle expected (x, y, width, height)
    while read -r x1 y1 x2 y2 rect; do
      rm -f "$WORK/region.png"
      "$app" --capture region -o "$WORK/region.png" 2>"$WORK/region.err" &
      pid=$!
      wait_fullscreen "$pid" || fail "no full-screen region window (drag $x1,$y1 to $x2,$y2)"
      "$pointer" drag "$x1" "$y1" "$x2" "$y2"
      expect_exit "$pid" 0
      same_as_desktop "$WORK/region.png" "$rect"
    done <<EOF
100 120 400 300 100,120,300,180
300 200 100 50 100,50,200,150
10 10 11 11 10,10,1,1
600 380 700 430 600,380,100,50
EOF
    # Escape cancels: exit code 3, no file.
    rm -f "$WORK/region.png"
    "$app" --capture region -o "$WORK/region.png" 2>"$WORK/region.err" &
    pid=$!
    wait_fullscreen "$pid" || fail "no full-screen region window"
    wtype -s 300 -k Escape
    expect_exit "$pid" 3
    [ ! -e "$WORK/region.png" ] || fail "a cancelled region capture wrote a file"
    ;;
  disabled)
    # command, the hint
    while IFS='|' read -r kind hint; do
      for tool in app cli; do
        rc=0
        if [ "$tool" = app ]; then
          "$app" --capture "$kind" -o "$WORK/out.png" 2>"$WORK/err" || rc=$?
        else
          "$cli" capture "$kind" -o "$WORK/out.png" 2>"$WORK/err" || rc=$?
        fi
        [ "$rc" = 1 ] || fail "$tool capture $kind: exit code $rc, not 1"
        grep -qF "$hint" "$WORK/err" || fail "$tool capture $kind said: $(cat "$WORK/err")"
        [ ! -e "$WORK/out.png" ] || fail "$tool capture $kind wrote a file"
      done
    done <<EOF
window|$hint_window
object|$hint_window
EOF
    rc=0
    "$cli" capture screen -o "$WORK/out.png" 2>"$WORK/err" || rc=$?
    [ "$rc" = 1 ] && grep -qF "$hint_screen" "$WORK/err" || fail "cli capture screen: $rc $(cat "$WORK/err")"
    ;;
  shortcuts)
    fake() { $py "$here/portal_client.py" fake "$@"; }
    SNAPVANE_HOTKEY_TRACE=1 "$app" 2>"$WORK/app.err" &
    pid=$!
    want="MyHotkeyF5|Capture Desktop|F5
MyHotkeyF6|Capture Active Window|F6
MyHotkeyF7|Capture Area|F7
MyHotkeyF8|Capture Window Object|F8"
    got=""
    for _ in $(seq 1 100); do
      got="$(fake bound)"
      [ "$got" != "$want" ] || break
      sleep 0.1
    done
    [ "$got" = "$want" ] || fail "the program bound: $got"
    [ "$(fake activate MyHotkeyF5)" = 1 ] || fail "F5 reached no session"
    for _ in $(seq 1 100); do grep -q "^hotkey F5 page shown" "$WORK/app.err" && break; sleep 0.1; done
    grep -q "^hotkey F5 page shown" "$WORK/app.err" || fail "F5 made no page: $(cat "$WORK/app.err")"
    fake deactivate MyHotkeyF5 >/dev/null
    fake activate MyHotkeyF7 >/dev/null
    wait_fullscreen "$pid" || fail "F7 showed no region window"
    "$pointer" drag 100 100 300 200
    for _ in $(seq 1 100); do grep -q "^hotkey F7 page shown" "$WORK/app.err" && break; sleep 0.1; done
    grep -q "^hotkey F7 page shown" "$WORK/app.err" || fail "F7 made no page: $(cat "$WORK/app.err")"
    kill -0 "$pid" || fail "the program ended"
    kill "$pid"
    wait "$pid" || true
    ;;
  *) fail "unknown case $case_" ;;
esac
