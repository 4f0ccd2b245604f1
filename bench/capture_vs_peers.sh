#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop capture into a BMP file, end to end (process start, grab, encode,
# write), against scrot, maim and ImageMagick's import on Xvfb screens of
# 1920x1080 and 3840x2160 at depth 24. Each tool runs RUNS times per size,
# the tools taking turns; the best wall time counts. Prints the times and
# ours / fastest peer.
#
# The files go to two places, one table each: a memory file system
# (/dev/shm), where the figures are the tools' own work, and the disk
# ($TMPDIR or /tmp). snapvane-cli saves safely (a temporary file renamed
# over the target once complete, so a failed capture never leaves a
# half-written picture) but, like the peers, does not wait for the disk.
#   bench/capture_vs_peers.sh [path/to/snapvane-cli] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/src/cli/snapvane-cli}"
runs="${2:-7}"
[ -x "$cli" ] || { echo "no snapvane-cli at $cli (build it first)" >&2; exit 2; }
for tool in Xvfb xdotool scrot maim /usr/bin/import; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps.sh installs it)" >&2; exit 2; }
done

work="$(mktemp -d)"
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then shm="$(mktemp -d /dev/shm/snapvane-bench.XXXXXX)"; fi
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  [ -n "$shm" ] && rm -rf "$shm"
}
trap cleanup EXIT

free_display() {
  for n in $(seq 150 250); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then echo "$n"; return; fi
  done
  echo "no free display number" >&2; exit 1
}

now_ns() { date +%s%N; }

# As root, the X server and every tool run at a raised priority (the same
# for all), so other work on the machine disturbs the figures less.
boost=""
if [ "$(id -u)" -eq 0 ]; then boost="nice -n -15"; fi

# run_tool K DIR: one capture by tool K (0 ours, 1 scrot, 2 maim, 3 import)
# into DIR.
run_tool() {
  case "$1" in
    0) $boost "$cli" capture desktop -o "$2/ours.bmp" ;;
    1) $boost scrot -o "$2/scrot.bmp" ;;
    2) $boost maim -f bmp "$2/maim.bmp" ;;
    3) $boost /usr/bin/import -window root "$2/import.bmp" ;;
  esac
}

# measure DIR: every tool $runs times, taking turns (one run of each, then
# the next round), so a passing disturbance (other work on the machine, the
# server still busy) falls on all of them alike. Sets best[K] to each
# tool's fastest successful run in milliseconds (a failed run does not
# count).
measure() {
  local s e t rc k
  best=("" "" "" "")
  for _ in $(seq 1 "$runs"); do
    for k in 0 1 2 3; do
      s=$(now_ns); rc=0; run_tool "$k" "$1" >/dev/null 2>&1 || rc=$?; e=$(now_ns)
      [ "$rc" -eq 0 ] || continue
      t=$(( e - s ))
      if [ -z "${best[$k]}" ] || [ "$t" -lt "${best[$k]}" ]; then best[$k]=$t; fi
    done
  done
  for k in 0 1 2 3; do
    [ -n "${best[$k]}" ] || { echo "every run of tool $k failed" >&2; exit 1; }
    best[$k]=$(awk -v t="${best[$k]}" 'BEGIN { printf "%.1f", t / 1e6 }')
  done
}

printf "%-11s %-7s %10s %10s %10s %10s %8s\n" "screen" "files" "snapvane" "scrot" "maim" "import" "ratio"
for size in 1920x1080 3840x2160; do
  n=$(free_display)
  $boost Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  # Something other than a flat root on the screen: an image viewer showing
  # a gradient picture at full size.
  /usr/bin/convert -size "$size" gradient:red-blue -swirl 180 "$work/pattern.png"
  /usr/bin/display -geometry +0+0 -backdrop "$work/pattern.png" >/dev/null 2>&1 &
  viewer=$!
  # Until the picture is on the screen, then one run of each tool that does
  # not count (the first start of a program reads it from the disk).
  timeout 30 xdotool search --sync --onlyvisible --name "pattern.png" >/dev/null 2>&1 || true
  sleep 0.5
  for k in 0 1 2 3; do run_tool "$k" "$work" >/dev/null 2>&1 || true; done
  rm -f "$work"/*.bmp

  for out in ${shm:+"$shm"} "$work"; do
    measure "$out"
    ours=${best[0]} scrot_t=${best[1]} maim_t=${best[2]} import_t=${best[3]}
    # Every tool must have written a picture of the whole screen.
    for f in ours scrot maim import; do
      got=$(/usr/bin/identify -format "%wx%h" "$out/$f.bmp" 2>/dev/null || echo none)
      [ "$got" = "$size" ] || { echo "$f wrote $got, not $size" >&2; exit 1; }
    done
    ratio=$(awk -v o="$ours" -v a="$scrot_t" -v b="$maim_t" -v c="$import_t" \
      'BEGIN { m = a; if (b < m) m = b; if (c < m) m = c; printf "%.2fx", o / m }')
    where=disk
    [ "$out" = "$shm" ] && where=memory
    printf "%-11s %-7s %8sms %8sms %8sms %8sms %8s\n" "$size" "$where" "$ours" "$scrot_t" "$maim_t" "$import_t" "$ratio"
    rm -f "$out"/*.bmp
  done

  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
echo "ratio = snapvane / fastest peer (target: at most 0.5x)"
