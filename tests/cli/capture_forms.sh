#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli capture: every form of the command line on a display of its
# own with three monitors of different sizes (RandR monitors made with
# xrandr --setmonitor), each picture compared with ImageMagick's import of
# the same area; the clipboard holder read back with xclip; the interactive
# region window and object pick, with and without Qt's scaling; Capture >
# Screen in the program from its menu and its tray menu.
# $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
T="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb openbox xrandr xdotool xclip import compare identify display xmessage xwininfo convert trayer; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup-deps.sh)"
done
/usr/bin/python3 -c "import PIL" 2>/dev/null || fail "Pillow is not installed (scripts/setup-deps.sh)"

# A display of our own, 3840 x 2160, so the monitors set here touch nobody.
exec 3>"$T/displayfd"
Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$T/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$T/displayfd")"
unset QT_SCALE_FACTOR
# A client stays connected first: the server forgets the monitors when its
# last client leaves. A spying xprop is that client from the start (the
# window manager may come up late on a busy machine).
xprop -root -spy >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.2
openbox >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
# Monitor A takes the screen's output (so the automatic whole-screen
# monitor goes); B beside it, C below B. Checked, and set again if the
# server dropped them.
for attempt in 1 2 3 4 5; do
  xrandr --setmonitor A 1280/340x1024/270+0+0 screen >/dev/null || fail "xrandr --setmonitor A"
  xrandr --setmonitor B 2560/680x1440/380+1280+0 none >/dev/null || fail "xrandr --setmonitor B"
  xrandr --setmonitor C 1920/510x720/190+1280+1440 none >/dev/null || fail "xrandr --setmonitor C"
  xrandr --listmonitors >"$T/monitors"
  grep -q " A " "$T/monitors" && grep -q " B " "$T/monitors" && grep -q " C " "$T/monitors" && break
  sleep 0.5
done
grep -q " A " "$T/monitors" && grep -q " B " "$T/monitors" && grep -q " C " "$T/monitors" ||
  fail "monitors not set: $(cat "$T/monitors")"
# The number of a monitor is its place in the server's list.
num() { grep " $1 " "$T/monitors" | sed -E 's/^ *([0-9]+):.*/\1/'; }

# Every pixel distinct from its neighbours: a shifted or scaled picture differs.
convert -size 3840x2160 xc: +noise Random -depth 8 "$T/bg.png" || fail "convert"
display -window root "$T/bg.png" >/dev/null 2>&1
xmessage -geometry 300x120+1500+300 "capture target" &
PIDS+=($!)
for _ in $(seq 1 100); do WIN=$(xdotool search --onlyvisible --class xmessage 2>/dev/null | head -n1); [ -n "$WIN" ] && break; sleep 0.05; done
[ -n "${WIN:-}" ] || fail "xmessage did not show"
sleep 0.3

# same FILE GEOMETRY: the picture in FILE equals import's crop of the root.
same() {
  import -window root -crop "$2" +repage "$T/ref.png" || fail "import $2"
  local size
  size=$(identify -format "%wx%h" "$1") || fail "$1 does not read"
  [ "$size" = "${2%%+*}" ] || fail "$1 is $size, expected ${2%%+*}"
  local ae
  ae=$(compare -metric AE "$1" "$T/ref.png" null: 2>&1)
  [ "$ae" = "0" ] || fail "$1 differs from the screen at $2 in $ae pixels"
}

geom_of_window() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}'
}
WGEOM=$(geom_of_window "$WIN")

# name | arguments | area the picture holds
while IFS='|' read -r name args area; do
  [ -z "$name" ] && continue
  out="$T/$name"
  # shellcheck disable=SC2086
  "$CLI" capture $args -o "$out" 2>"$T/err" || fail "capture $args: $(cat "$T/err")"
  same "$out" "$area"
done <<EOF_CASES
across.png|region --geometry 400x300+1100+500|400x300+1100+500
second.bmp|region --geometry 640x480+1500+100|640x480+1500+100
third.png|region --geometry 500x200+2000+1900|500x200+2000+1900
jpegname.png|region --geometry 64x64+0+0 --format png|64x64+0+0
clipped.png|region --geometry 300x300+3700+2000|140x160+3700+2000
monA.png|screen --monitor A|1280x1024+0+0
monB.png|screen --monitor $(num B)|2560x1440+1280+0
monC.png|screen --monitor C|1920x720+1280+1440
byid.png|window --id $WIN|$WGEOM
byhexid.png|window --id $(printf 0x%x "$WIN")|$WGEOM
EOF_CASES

# The monitor under the pointer.
for m in "A 100 100 1280x1024+0+0" "B 3000 1000 2560x1440+1280+0" "C 1300 2100 1920x720+1280+1440"; do
  set -- $m
  xdotool mousemove "$2" "$3"
  "$CLI" capture screen -o "$T/under$1.png" || fail "capture screen under $1"
  same "$T/under$1.png" "$4"
done

# Standard output: PNG by default, another type by --format; piped on.
"$CLI" capture region --geometry 200x100+1250+1000 -o - >"$T/stdout.png" || fail "-o -"
same "$T/stdout.png" 200x100+1250+1000
[ "$(identify -format %m "$T/stdout.png")" = PNG ] || fail "-o - is not PNG"
[ "$("$CLI" capture region --geometry 30x20+5+5 --format bmp -o - | identify -format "%m %wx%h" -)" = "BMP3 30x20" ] ||
  fail "--format bmp on standard output"
# --quality and --set reach the writer.
"$CLI" capture region --geometry 256x256+10+10 --quality 10 -o "$T/q10.jpg" || fail "--quality 10"
"$CLI" capture region --geometry 256x256+10+10 --quality 95 -o "$T/q95.jpg" || fail "--quality 95"
[ "$(stat -c %s "$T/q10.jpg")" -lt "$(stat -c %s "$T/q95.jpg")" ] || fail "--quality changes nothing"
"$CLI" capture region --geometry 256x256+10+10 --set JPEG_Quality=10 -o "$T/s10.jpg" || fail "--set"
cmp -s "$T/q10.jpg" "$T/s10.jpg" || fail "--set JPEG_Quality=10 differs from --quality 10"

# The clipboard holders serving this display (other tests run theirs).
holders() {
  for p in $(pgrep -f -x -- "$CLI --clipboard-holder"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
}
# The clipboard: the picture stays after the command ends, as PNG and BMP,
# a whole 3840 x 2160 desktop too (through INCR); the holder ends when
# another program takes the clipboard.
"$CLI" capture region --geometry 320x200+1200+900 --clipboard || fail "--clipboard"
xclip -selection clipboard -t TARGETS -o >"$T/targets" || fail "xclip TARGETS"
for t in TARGETS TIMESTAMP image/png image/bmp; do grep -qx "$t" "$T/targets" || fail "TARGETS lacks $t"; done
xclip -selection clipboard -t image/png -o >"$T/clip.png" || fail "xclip image/png"
same "$T/clip.png" 320x200+1200+900
xclip -selection clipboard -t image/bmp -o >"$T/clip.bmp" || fail "xclip image/bmp"
same "$T/clip.bmp" 320x200+1200+900
"$CLI" capture desktop --clipboard || fail "desktop --clipboard"
holders >"$T/holders"
[ "$(wc -l <"$T/holders")" -eq 1 ] || fail "not one holder after two copies: $(cat "$T/holders")"
xclip -selection clipboard -t image/bmp -o >"$T/big.bmp" || fail "xclip big image/bmp"
same "$T/big.bmp" 3840x2160+0+0
xclip -selection clipboard -t image/png -o >"$T/big.png" || fail "xclip big image/png"
same "$T/big.png" 3840x2160+0+0
echo text | xclip -selection clipboard -i
for _ in $(seq 1 50); do [ -z "$(holders)" ] && break; sleep 0.05; done
[ -z "$(holders)" ] || fail "the holder stays after xclip took the clipboard"
# Both at once: the file and the clipboard; inside a command substitution
# the command returns (the holder keeps no pipe of the caller open).
out=$(timeout 10 "$CLI" capture region --geometry 10x10+0+0 --clipboard -o "$T/both.png"; echo "rc=$?")
[ "$out" = "rc=0" ] || fail "--clipboard inside \$(...): $out"
same "$T/both.png" 10x10+0+0

# The delay is exact: never shorter than asked.
s=$(date +%s%N)
"$CLI" capture region --geometry 10x10+0+0 --delay 400 -o "$T/delay.png" || fail "--delay"
e=$(date +%s%N)
[ $(((e - s) / 1000000)) -ge 400 ] || fail "--delay 400 returned after $(((e - s) / 1000000)) ms"

# Errors: status 1 for what the display cannot give, 2 for a bad line.
expect() {
  local want="$1" msg="$2"
  shift 2
  "$CLI" "$@" >"$T/out" 2>"$T/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "snapvane-cli $* exited $got, expected $want ($(cat "$T/err"))"
  grep -qF -- "$msg" "$T/err" || fail "snapvane-cli $*: message lacks \"$msg\": $(cat "$T/err")"
}
expect 1 "no monitor \"Z\" (the monitors: " capture screen --monitor Z -o "$T/x.png"
expect 1 "no monitor \"9\"" capture screen --monitor 9 -o "$T/x.png"
expect 1 "no window 0x7ffffff on the display" capture window --id 0x7ffffff -o "$T/x.png"
expect 1 "lies outside the desktop" capture region --geometry 10x10+3840+0 -o "$T/x.png"
expect 2 "bad geometry: 10x10" capture region --geometry 10x10 -o "$T/x.png"
expect 2 "bad geometry: 0x10+0+0" capture region --geometry 0x10+0+0 -o "$T/x.png"
expect 2 "--geometry belongs to a region capture" capture desktop --geometry 10x10+0+0 -o "$T/x.png"
expect 2 "--monitor belongs to a screen capture" capture desktop --monitor A -o "$T/x.png"
expect 2 "bad window id: zz" capture window --id zz -o "$T/x.png"
expect 2 "bad quality: 101" capture desktop --quality 101 -o "$T/x.jpg"
expect 2 "unknown output format \"xyz\"" capture desktop --format xyz -o -
expect 2 "missing -o FILE (or --clipboard)" capture desktop
expect 2 "JPEG_Qualityy" capture desktop --set JPEG_Qualityy=3 -o "$T/x.jpg"
[ ! -e "$T/x.png" ] && [ ! -e "$T/x.jpg" ] || fail "a failed capture wrote a file"

# The interactive region: the GUI's region window; Escape cancels with
# status 1 and nothing written, a drag gives exactly that area.
GUI="$(dirname "$CLI")/../app/snapvane"
[ -x "$(dirname "$CLI")/snapvane" ] && GUI="$(dirname "$CLI")/snapvane"
[ -x "$GUI" ] || fail "the snapvane program is not built beside snapvane-cli"
region_window() {
  for _ in $(seq 1 200); do
    xdotool search --onlyvisible --classname snapvane >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
"$CLI" capture region -o "$T/cancel.png" 2>"$T/err" &
p=$!
region_window || fail "the region window did not show"
sleep 0.3
xdotool key Escape
wait $p
rc=$?
[ "$rc" -eq 1 ] || fail "Escape in the region window: status $rc"
grep -qF "capture cancelled" "$T/err" || fail "Escape: $(cat "$T/err")"
[ ! -e "$T/cancel.png" ] || fail "a cancelled capture wrote a file"
# drag NAME FROM-X FROM-Y TO-X TO-Y [ENV...]: a drag in the region window
# of snapvane-cli capture region; the picture must be exactly that area.
drag() {
  local name="$1" x1="$2" y1="$3" x2="$4" y2="$5"
  shift 5
  env "$@" "$CLI" capture region -o "$T/$name.png" 2>"$T/err" &
  local p=$!
  region_window || fail "$name: the region window did not show"
  sleep 0.3
  xdotool mousemove "$x1" "$y1" mousedown 1 mousemove $(((x1 + x2) / 2)) $(((y1 + y2) / 2)) mousemove "$x2" "$y2"
  sleep 0.1
  xdotool mouseup 1
  wait $p || fail "$name: a drag in the region window: $(cat "$T/err")"
  same "$T/$name.png" "$((x2 - x1))x$((y2 - y1))+$x1+$y1"
}
drag on-first 100 120 340 300
drag across-border 1100 400 1500 700
drag on-second 2000 200 2600 900
drag into-third 3000 1300 3300 1700
# Qt scaling: the window is laid out at half size, the picture is still
# the device pixels dragged over, also with corners on odd device pixels
# (between two of Qt's units).
drag scaled-first 200 200 300 300 QT_SCALE_FACTOR=2
drag scaled-across-third 1200 1300 1500 1600 QT_SCALE_FACTOR=2
drag scaled-odd-first 201 203 302 305 QT_SCALE_FACTOR=2
drag scaled-odd-second 2001 201 2603 899 QT_SCALE_FACTOR=2
drag scaled-odd-into-third 2999 1301 3301 1703 QT_SCALE_FACTOR=2

# The object pick on every monitor, with and without scaling: its ring
# hugs the window under the pointer in device pixels (three pixels wide
# per Qt unit, just outside the window) and a click takes that window.
convert -size 200x150 xc: +noise Random -depth 8 "$T/target.png" || fail "convert target"
TARGETS=()
for at in A+400+500 B+1900+700 C+2400+1700; do
  cp "$T/target.png" "$T/target${at%%+*}.png"
  display -geometry "+${at#*+}" "$T/target${at%%+*}.png" >/dev/null 2>&1 &
  PIDS+=($!)
  t=""
  for _ in $(seq 1 200); do
    t=$(xdotool search --onlyvisible --name "target${at%%+*}[.]png" 2>/dev/null | head -n1)
    [ -n "$t" ] && break
    sleep 0.05
  done
  [ -n "$t" ] || fail "the target window at $at did not show"
  TARGETS+=("$t")
done
sleep 0.3
# ring_at SHOT L T W H S: the ring S pixels a Qt unit around the area.
ring_at() {
  /usr/bin/python3 - "$@" <<'EOF_PY'
import sys
from PIL import Image
shot = Image.open(sys.argv[1]).convert("RGB")
l, t, w, h, s = map(int, sys.argv[2:])
ring = (250, 12, 250)
mx, my = l + w // 2, t + h // 2
# (x, y, on the ring?) across each edge: the pixel inside, the ring's inner
# and outer pixels, the pixel beyond.
points = []
for d in (1, 3 * s):
    points += [(l - d, my, True), (l + w - 1 + d, my, True), (mx, t - d, True), (mx, t + h - 1 + d, True)]
for d in (0, 3 * s + 1):
    points += [(l - d, my, False), (l + w - 1 + d, my, False), (mx, t - d, False), (mx, t + h - 1 + d, False)]
bad = [(x, y, want) for x, y, want in points if (shot.getpixel((x, y)) == ring) != want]
if bad:
    print("ring wrong at", bad)
    sys.exit(1)
EOF_PY
}
# pick TARGET SCALE: the pick over TARGET with QT_SCALE_FACTOR=SCALE.
pick() {
  local target="$1" scale="$2" g
  g=$(geom_of_window "$target")
  local w="${g%%x*}" rest="${g#*x}"
  local h="${rest%%+*}" x y
  rest="${rest#*+}"
  x="${rest%%+*}"
  y="${rest#*+}"
  xdotool mousemove 10 2150
  env QT_SCALE_FACTOR="$scale" "$CLI" capture object -o "$T/pick.png" 2>"$T/err" &
  local p=$!
  xdotool mousemove $((x + w / 2 + 7)) $((y + h / 2 + 5))
  local ok=""
  for _ in $(seq 1 20); do
    sleep 0.3
    import -window root "$T/ring.png" || fail "import the ring"
    ring_at "$T/ring.png" "$x" "$y" "$w" "$h" "$scale" >"$T/ringerr" && ok=1 && break
  done
  [ -n "$ok" ] || fail "pick over $g at scale $scale: $(cat "$T/ringerr")"
  xdotool click 1
  wait $p || fail "pick over $g at scale $scale: $(cat "$T/err")"
  same "$T/pick.png" "$g"
}
for t in "${TARGETS[@]}"; do
  pick "$t" 1
  pick "$t" 2
done

# Capture > Screen in the program, from the Capture menu and from the tray
# menu, with the pointer on each monitor: the new page holds exactly that
# monitor's pixels (Edit > Copy read back by xclip). The window sits on
# another monitor than the one captured.
trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true >/dev/null 2>&1 &
TRAYPID=$!
PIDS+=($TRAYPID)
for _ in $(seq 1 200); do xdotool search --onlyvisible --class trayer >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.3
printf '[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=100\nsoftmainwindowtop=100\n%s\n' \
  'softmainwindowwidth=700' >"$T/softinit.ini"
printf '%s\n' softmainwindowheight=500 minimize=0 delaybeforecapturing=0 automatic=1 includemouseimage=0 \
  >>"$T/softinit.ini"
SNAPVANE_CONFIG="$T/softinit.ini" TMPDIR="$T" "$GUI" >"$T/gui.log" 2>&1 &
GUIPID=$!
PIDS+=($GUIPID)
MAIN=""
for _ in $(seq 1 200); do
  MAIN=$(xdotool search --onlyvisible --name '^Snapvane' 2>/dev/null | head -n1)
  [ -n "$MAIN" ] && break
  sleep 0.05
done
[ -n "$MAIN" ] || fail "the program's window did not show: $(cat "$T/gui.log")"
sleep 0.5
# The tray icon: the program's other visible window.
ICON=""
for _ in $(seq 1 100); do
  ICON=$(xdotool search --onlyvisible --pid "$GUIPID" 2>/dev/null | grep -v "^$MAIN\$" | head -n1)
  [ -n "$ICON" ] && break
  sleep 0.05
done
[ -n "$ICON" ] || fail "no tray icon"
# The tray's strip changes as the icon repaints: it is left out of the
# comparison (painted black in both pictures).
TRAY=$(geom_of_window "$(xdotool search --onlyvisible --class trayer | head -n1)")
# same_but_tray FILE GEOMETRY: as same, the tray's strip left out.
same_but_tray() {
  import -window root -crop "$2" +repage "$T/ref.png" || fail "import $2"
  local size
  size=$(identify -format "%wx%h" "$1") || fail "$1 does not read"
  [ "$size" = "${2%%+*}" ] || fail "$1 is $size, expected ${2%%+*}"
  local r="${2#*+}" tw="${TRAY%%x*}" tr="${TRAY#*x}"
  local ox="${r%%+*}" oy="${r#*+}" th="${tr%%+*}" tx ty
  tr="${tr#*+}"
  tx="${tr%%+*}"
  ty="${tr#*+}"
  local box="rectangle $((tx - ox)),$((ty - oy)) $((tx - ox + tw - 1)),$((ty - oy + th - 1))"
  convert "$1" -fill black -draw "$box" "$T/a.png"
  convert "$T/ref.png" -fill black -draw "$box" "$T/b.png"
  local ae
  ae=$(compare -metric AE "$T/a.png" "$T/b.png" null: 2>&1)
  [ "$ae" = "0" ] || fail "$1 differs from the screen at $2 in $ae pixels"
}
# screen_page HOW MONITOR-GEOMETRY POINTER-X POINTER-Y WINDOW-X WINDOW-Y
screen_page() {
  local how="$1" geom="$2" px="$3" py="$4"
  xdotool windowmove --sync "$MAIN" "$5" "$6"
  echo none | xclip -selection clipboard -i
  sleep 0.3
  if [ "$how" = menu ]; then
    xdotool windowactivate --sync "$MAIN"
    xdotool mousemove "$px" "$py"
    sleep 0.2
    xdotool key alt+c
    sleep 0.3
    xdotool key s
  else
    local ig
    ig=$(geom_of_window "$ICON")
    local iw="${ig%%x*}" r="${ig#*+}"
    local ix="${r%%+*}" iy="${r#*+}"
    xdotool mousemove $((ix + iw / 2)) $((iy + 5)) click 3
    sleep 0.5
    xdotool mousemove "$px" "$py"
    sleep 0.2
    # Desktop, Active Window, Screen (Show Window is greyed while the
    # window shows).
    xdotool key Down Down Down Return
  fi
  sleep 1
  xdotool windowactivate --sync "$MAIN" key ctrl+c
  local ok=""
  for _ in $(seq 1 50); do
    xclip -selection clipboard -t image/png -o >"$T/page.png" 2>/dev/null && [ -s "$T/page.png" ] && ok=1 && break
    sleep 0.1
  done
  [ -n "$ok" ] || fail "Screen from the $how with the pointer at $px,$py: no picture copied"
  same_but_tray "$T/page.png" "$geom"
}
for how in menu tray; do
  screen_page "$how" 1280x1024+0+0 600 700 1500 800
  screen_page "$how" 2560x1440+1280+0 2000 1000 100 100
  screen_page "$how" 1920x720+1280+1440 3000 1800 100 100
done
# The program and the tray go (and with them their windows) before the
# pictures compared below.
kill "$GUIPID" "$TRAYPID"
wait "$GUIPID" "$TRAYPID" 2>/dev/null
for _ in $(seq 1 100); do
  [ -z "$(xdotool search --onlyvisible --class 'snapvane|trayer' 2>/dev/null)" ] && break
  sleep 0.05
done
sleep 0.2

# Two monitors: C goes, A and B stay (the desktop keeps its size). The
# monitor under the pointer, a drag across the border and one on B under
# scaling, the pick on B under scaling.
xrandr --delmonitor C >/dev/null || fail "xrandr --delmonitor C"
xrandr --listmonitors >"$T/monitors2"
grep -q " C " "$T/monitors2" && fail "monitor C stays: $(cat "$T/monitors2")"
[ "$(head -n1 "$T/monitors2")" = "Monitors: 2" ] || fail "not two monitors: $(cat "$T/monitors2")"
for m in "A 300 900 1280x1024+0+0" "B 3500 1300 2560x1440+1280+0"; do
  set -- $m
  xdotool mousemove "$2" "$3"
  "$CLI" capture screen -o "$T/two$1.png" || fail "two monitors: capture screen under $1"
  same "$T/two$1.png" "$4"
done
drag two-across-border 1001 301 1601 703
drag two-scaled-on-second 2101 1001 2499 1399 QT_SCALE_FACTOR=2
pick "${TARGETS[1]}" 2
echo "capture forms OK"
