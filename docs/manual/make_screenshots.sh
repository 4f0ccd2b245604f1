#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the pictures of the user manual (docs/manual/images/*.png) from the
# real program: starts it on a private X server with openbox, works it with
# xdotool as a user would (menus, keys, the mouse) and saves its windows
# with ImageMagick's import.
#   docs/manual/make_screenshots.sh [build folder]
# Needs xvfb, openbox, xdotool, x11-utils and imagemagick (all in
# scripts/setup-deps.sh). Takes about half a minute; not part of the tests.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$here/images"
program="$build/src/app/snapvane"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"

for n in $(seq 200 230); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x900x24 -wr -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=":$n"
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/snapvane-manual-bus"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# Another program on the desktop, for the captures to show.
xmessage -geometry +60+50 -bg '#fff3c4' -fg '#503000' -xrm '*font: -*-*-*-r-*-*-24-*-*-*-*-*-*-*' \
  -buttons Close:0 "Another program's window" >/dev/null 2>&1 &
pids+=($!)
sleep 0.3

cat >"$work/softinit.ini" <<INI
[Options]
softmainwindowstate=3
softmainwindowleft=40
softmainwindowtop=30
softmainwindowwidth=760
softmainwindowheight=540
delaybeforecapturing=0
imageviewbackgroundcolor=8421504
defaultsaveingfileBMP=0
defaultsaveingfilePNG=1
defaultsaveingpath=$work/MyCaptures/
INI
SNAPVANE_CONFIG="$work/softinit.ini" "$program" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

win() {  # the visible window of the program titled exactly $1
  xdotool search --sync --all --onlyvisible --pid "$app" --name "^$1\$" | head -1
}
key() {
  xdotool key --clearmodifiers "$@"
  sleep 0.4
}
shot() {  # window id, file: the window with the frame the window manager drew
  sleep 0.6
  local info x y w h ext l r t b
  info="$(xwininfo -id "$1")"
  x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
  y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
  w="$(sed -n 's/.*Width: *//p' <<<"$info")"
  h="$(sed -n 's/.*Height: *//p' <<<"$info")"
  ext="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p')"
  IFS=', ' read -r l r t b <<<"${ext:-0, 0, 0, 0}"
  import -window root -crop "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))" +repage "$out/$2"
  echo "wrote images/$2"
}
gone() {  # waits until no visible window is titled $1
  for _ in $(seq 1 50); do
    xdotool search --all --onlyvisible --pid "$app" --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
}

main="$(win Snapvane)"
xdotool windowactivate --sync "$main"
sleep 0.5
shot "$main" main-empty.png

# A capture of the desktop (F5): the window hides, the page opens.
key F5
sleep 1.5
xdotool windowactivate --sync "$main"
shot "$main" main-window.png

# Capture > Area while the rectangle is dragged.
key F7
sleep 1.2
xdotool mousemove 300 200 mousedown 1
for s in 1 2 3 4 5 6; do xdotool mousemove $((300 + s * 60)) $((200 + s * 40)); sleep 0.05; done
sleep 0.5
import -window root "$out/capture-area.png"
echo "wrote images/capture-area.png"
xdotool mouseup 1
sleep 1
xdotool windowactivate --sync "$main"

# Options > Settings... (the Help menu, one to the left, the last item).
key alt+h
key Left
key Up
key Return
shot "$(win Settings)" settings.png
key Escape
gone Settings

# Help > About... (the last item).
key alt+h
key Up
key Return
shot "$(win About)" about.png
key Escape
gone About

# File > Print Setup (third from the bottom).
key alt+f
key Up Up Up
key Return
shot "$(win 'Print Setup')" print-setup.png
key Escape
gone 'Print Setup'

# A file opened through File > Open, then File > Properties...
convert -size 320x200 plasma:fractal -blur 0x2 "$work/photo.bmp"
key ctrl+o
opendlg="$(win Open)"
sleep 0.5
xdotool type --delay 20 "$work/photo.bmp"
shot "$opendlg" open-dialog.png
key Return
gone Open
sleep 0.5
key alt+f
key Up Up Up Up
key Return
shot "$(win Properties)" properties.png
key Escape
gone Properties

# File > Save of a capture: the PNG save options.
key ctrl+s
shot "$(win 'Parameters preview')" save-options.png
key Escape
