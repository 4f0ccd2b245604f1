#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The image view under Qt's scaling: at 100 % each image pixel is one
# device pixel (the window grabbed by ImageMagick's import holds the
# picture 1:1), and a selection dragged between odd device pixels selects
# exactly the image pixels dragged over (Edit > Copy read back by xclip).
# The same without scaling. $1 = snapvane-cli, $2 = source folder.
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
for tool in Xvfb openbox xdotool xclip import convert compare xwininfo xmessage xprop; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup-deps.sh)"
done
/usr/bin/python3 -c "import PIL" 2>/dev/null || fail "Pillow is not installed (scripts/setup-deps.sh)"
GUI="$(dirname "$CLI")/../app/snapvane"
[ -x "$(dirname "$CLI")/snapvane" ] && GUI="$(dirname "$CLI")/snapvane"
[ -x "$GUI" ] || fail "the snapvane program is not built beside snapvane-cli"

exec 3>"$T/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$T/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$T/displayfd")"
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
openbox >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
# The window manager is ready once it manages a window: one mapped while
# it still starts up may stay unmapped for good.
xmessage -geometry 100x50+1400+1100 probe &
probe=$!
for _ in $(seq 1 200); do xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q "window id # 0x" && break; sleep 0.05; done
kill "$probe"
wait "$probe" 2>/dev/null

# Noise: every pixel differs from its neighbours, so a doubled, shifted or
# smoothed picture never matches.
convert -size 150x110 xc: +noise Random -depth 8 "$T/pic.png" || fail "convert"
printf '[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=20\nsoftmainwindowtop=20\n%s\n%s\n%s\n' \
  'softmainwindowwidth=640' 'softmainwindowheight=480' 'minimize=0' >"$T/softinit.ini"

# find_picture SHOT PICTURE: "X Y" where PICTURE lies 1:1 in SHOT.
find_picture() {
  /usr/bin/python3 - "$1" "$2" <<'EOF_PY'
import sys
from PIL import Image
shot = Image.open(sys.argv[1]).convert("RGB")
pic = Image.open(sys.argv[2]).convert("RGB")
sw, sh = shot.size
pw, ph = pic.size
s = shot.tobytes()
p = pic.tobytes()
rows = [p[y * pw * 3:(y + 1) * pw * 3] for y in range(ph)]
for y in range(sh - ph + 1):
    line = s[y * sw * 3:(y + 1) * sw * 3]
    x = line.find(rows[0])
    while x >= 0:
        if x % 3 == 0 and all(s[(y + j) * sw * 3 + x:(y + j) * sw * 3 + x + pw * 3] == rows[j]
                              for j in range(ph)):
            print(x // 3, y)
            sys.exit(0)
        x = line.find(rows[0], x + 1)
sys.exit(1)
EOF_PY
}

# check SCALE: the picture at 100 % and a selection of it dragged between
# odd device pixels (both corners off the scale factor's multiples).
check() {
  local scale="$1"
  # A temporary folder of its own: the single-instance socket of a program
  # on another server of the same display number is not ours to join.
  env QT_SCALE_FACTOR="$scale" SNAPVANE_CONFIG="$T/softinit.ini" TMPDIR="$T" "$GUI" "$T/pic.png" >"$T/gui.log" 2>&1 &
  local p=$!
  PIDS+=($p)
  local win=""
  for _ in $(seq 1 200); do
    win=$(xdotool search --onlyvisible --classname snapvane 2>/dev/null | head -n1)
    [ -n "$win" ] && break
    sleep 0.05
  done
  [ -n "$win" ] || fail "scale $scale: the window did not show: $(cat "$T/gui.log")"
  sleep 1
  import -window "$win" "$T/shot$scale.png" || fail "scale $scale: import -window"
  local at
  at=$(find_picture "$T/shot$scale.png" "$T/pic.png") ||
    fail "scale $scale: the picture is not shown one image pixel per device pixel"
  set -- $at
  local ox oy
  ox=$(xwininfo -id "$win" | awk '/Absolute upper-left X/{print $4}')
  oy=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/{print $4}')
  # From image pixel (11, 7) to (62, 40), both corners on odd device pixels:
  # the pixels 11..62 x 7..40 (the one under the end point included).
  local x1=$((ox + $1 + 11)) y1=$((oy + $2 + 7))
  xdotool mousemove "$x1" "$y1" mousedown 1 mousemove $((x1 + 20)) $((y1 + 20)) mousemove $((x1 + 51)) $((y1 + 33))
  sleep 0.1
  xdotool mouseup 1
  sleep 0.2
  xdotool windowactivate --sync "$win" key ctrl+c
  local ok=""
  for _ in $(seq 1 50); do
    xclip -selection clipboard -t image/png -o >"$T/sel$scale.png" 2>/dev/null && [ -s "$T/sel$scale.png" ] && ok=1 && break
    sleep 0.1
  done
  [ -n "$ok" ] || fail "scale $scale: nothing on the clipboard after Edit > Copy"
  convert "$T/pic.png" -crop 52x34+11+7 +repage "$T/want.png"
  local size
  size=$(identify -format "%wx%h" "$T/sel$scale.png")
  [ "$size" = 52x34 ] || fail "scale $scale: the dragged selection is $size, expected 52x34"
  local ae
  ae=$(compare -metric AE "$T/sel$scale.png" "$T/want.png" null: 2>&1)
  [ "$ae" = 0 ] || fail "scale $scale: the selection holds other pixels ($ae differ)"
  kill "$p" 2>/dev/null
  wait "$p" 2>/dev/null
}
check 1
check 2
echo "scaled view OK"
