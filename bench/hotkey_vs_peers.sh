#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hot-key latency: time from an injected F5 press (xdotool, through XTEST,
# as another program) to Snapvane's new desktop page shown, with the window
# visible and with it hidden in the tray (trayer), beside the time from the
# start of "flameshot full" and "ksnip -f" to their saved capture. Runs on a
# private X server with openbox; prints minimum / median / maximum in
# milliseconds and the ratio of the medians against the faster peer.
# xdotool's own time for a key nobody grabs (F9) is printed too: it is part
# of Snapvane's figures, not of the peers'.
#   bench/hotkey_vs_peers.sh [build folder] [runs]
# Snapvane reports the moment its page is shown on its error output
# (SNAPVANE_HOTKEY_TRACE=1).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-9}"
snapvane="$build/src/app/snapvane"
for tool in Xvfb openbox trayer xdotool ksnip flameshot dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/setup-deps.sh)"; exit 1; }
done
[ -x "$snapvane" ] || { echo "build snapvane first: $snapvane"; exit 1; }

work="$(mktemp -d)"
for n in $(seq 170 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
tray=$!
sv=""
cleanup() {
  [ -n "$sv" ] && kill "$sv" 2>/dev/null || true
  kill "$tray" "$wm" "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 0.7

export XDG_CONFIG_HOME="$work/config" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$XDG_RUNTIME_DIR" "$work/shots"
chmod 700 "$XDG_RUNTIME_DIR"
now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
spread() { sort -n | awk '{a[NR]=$1} END {printf "%s / %s / %s", a[1], a[int((NR+1)/2)], a[NR]}'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Snapvane with the first start's options, no capture delay.
printf '[Options]\ndelaybeforecapturing=0\n' >"$work/softinit.ini"
SNAPVANE_CONFIG="$work/softinit.ini" SNAPVANE_HOTKEY_TRACE=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  "$snapvane" 2>"$work/trace.log" &
sv=$!
for _ in $(seq 1 100); do
  main=""
  for w in $(xdotool search --all --onlyvisible --pid "$sv" --name '^Snapvane$' 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -gt 100 ]; then main="$w"; fi  # not the tray icon, which bears the name too
  done
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || { echo "Snapvane did not start"; exit 1; }
sleep 1

# One press: milliseconds from just before xdotool starts to the page.
press() {
  local before t0 t1
  before=$(grep -c "page shown" "$work/trace.log" || true)
  t0=$(now)
  xdotool key F5
  for _ in $(seq 1 2000); do
    [ "$(grep -c "page shown" "$work/trace.log" || true)" -gt "$before" ] && break
    sleep 0.002
  done
  t1=$(grep "page shown" "$work/trace.log" | tail -1 | awk '{print $5}')
  ms "$t0" "$t1"
  sleep 0.5
}
: >"$work/visible"
for _ in $(seq 1 "$runs"); do press >>"$work/visible"; done

# Hidden to the tray: a left click on the icon (the program's small window
# docked at the top of the screen).
icon=""
for w in $(xdotool search --all --onlyvisible --pid "$sv" --class . 2>/dev/null); do
  [ "$w" = "$main" ] && continue
  eval "$(xdotool getwindowgeometry --shell "$w")"
  if [ "$Y" -lt 40 ]; then icon="$w"; break; fi
done
[ -n "$icon" ] || { echo "no tray icon"; exit 1; }
hidden=""
for _ in 1 2 3; do
  sleep 0.6  # never a double click
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  for _ in $(seq 1 30); do
    # (the icon's window bears the program's name too)
    xdotool search --all --onlyvisible --pid "$sv" --class . 2>/dev/null | grep -qx "$main" || { hidden=1; break; }
    sleep 0.1
  done
  [ -n "$hidden" ] && break
done
[ -n "$hidden" ] || { echo "window did not hide"; exit 1; }
: >"$work/hidden"
for _ in $(seq 1 "$runs"); do press >>"$work/hidden"; done
kill "$sv"; wait "$sv" 2>/dev/null || true; sv=""

# xdotool's own share: a key nobody holds.
: >"$work/xdotool"
for _ in $(seq 1 "$runs"); do t0=$(now); xdotool key F9; t1=$(now); ms "$t0" "$t1" >>"$work/xdotool"; done

# Peers: start to the saved file.
: >"$work/flameshot"
: >"$work/ksnip"
for i in $(seq 1 "$runs"); do
  rm -f "$work/shots/"*
  t0=$(now)
  dbus-run-session -- flameshot full -p "$work/shots/f$i.png" >/dev/null 2>&1 || true
  for _ in $(seq 1 5000); do [ -s "$work/shots/f$i.png" ] && break; sleep 0.002; done
  t1=$(now)
  [ -s "$work/shots/f$i.png" ] && ms "$t0" "$t1" >>"$work/flameshot"
  t0=$(now)
  ksnip -f -p "$work/shots/k$i.png" >/dev/null 2>&1 || true
  for _ in $(seq 1 5000); do [ -s "$work/shots/k$i.png" ] && break; sleep 0.002; done
  t1=$(now)
  [ -s "$work/shots/k$i.png" ] && ms "$t0" "$t1" >>"$work/ksnip"
  sleep 0.3
done

echo "runs: $runs (milliseconds, min / median / max)"
printf '%-38s %s\n' "Snapvane F5 to page, window visible" "$(spread <"$work/visible")"
printf '%-38s %s\n' "Snapvane F5 to page, window in tray" "$(spread <"$work/hidden")"
printf '%-38s %s\n' "  of which xdotool key (F9, ungrabbed)" "$(spread <"$work/xdotool")"
for peer in flameshot ksnip; do
  if [ -s "$work/$peer" ]; then
    printf '%-38s %s\n' "$peer start to saved capture" "$(spread <"$work/$peer")"
  else
    printf '%-38s %s\n' "$peer start to saved capture" "no capture saved"
  fi
done
best=""
for peer in flameshot ksnip; do
  [ -s "$work/$peer" ] || continue
  m=$(median <"$work/$peer")
  if [ -z "$best" ] || [ "$m" -lt "$best" ]; then best=$m; fi
done
if [ -n "$best" ]; then
  for kind in visible hidden; do
    m=$(median <"$work/$kind")
    echo "ratio of medians, faster peer / Snapvane $kind: $(awk -v a="$best" -v b="$m" 'BEGIN {printf "%.1f", (b > 0 ? a / b : 0)}')"
  done
fi
