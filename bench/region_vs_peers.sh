#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Region capture by geometry, whole process (start, grab, PNG encode,
# write): snapvane-cli capture region --geometry 1920x1080+X+Y into a PNG
# file and onto standard output, against maim -g and ImageMagick's
# import -window root -crop, on a 3840 x 2160 Xvfb screen showing a
# picture. Each tool runs RUNS times, the tools taking turns; the best wall
# time counts. Prints the times and ours / fastest peer.
#   bench/region_vs_peers.sh [path/to/snapvane-cli] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/src/cli/snapvane-cli}"
runs="${2:-7}"
[ -x "$cli" ] || { echo "no snapvane-cli at $cli (build it first)" >&2; exit 2; }
for tool in Xvfb xdotool maim /usr/bin/import /usr/bin/identify; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps.sh installs it)" >&2; exit 2; }
done

work="$(mktemp -d)"
out="$work"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then out="$(mktemp -d /dev/shm/snapvane-bench.XXXXXX)"; fi
xvfb_pid=""
viewer=""
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  [ "$out" != "$work" ] && rm -rf "$out"
}
trap cleanup EXIT

boost=""
if [ "$(id -u)" -eq 0 ]; then boost="nice -n -15"; fi
now_ns() { date +%s%N; }

exec 3>"$work/displayfd"
$boost Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
/usr/bin/convert -size 3840x2160 gradient:red-blue -swirl 180 "$work/pattern.png"
/usr/bin/display -geometry +0+0 -backdrop "$work/pattern.png" >/dev/null 2>&1 &
viewer=$!
timeout 30 xdotool search --sync --onlyvisible --name "pattern.png" >/dev/null 2>&1 || true
sleep 0.5

geometry=1920x1080+960+540
# run_tool K: one capture by tool K (0 ours to a file, 1 ours to standard
# output, 2 maim, 3 import) into $out.
run_tool() {
  case "$1" in
    0) $boost "$cli" capture region --geometry "$geometry" -o "$out/ours.png" ;;
    1) $boost "$cli" capture region --geometry "$geometry" -o - >"$out/stdout.png" ;;
    2) $boost maim -g "$geometry" "$out/maim.png" ;;
    3) $boost /usr/bin/import -window root -crop "$geometry" +repage "$out/import.png" ;;
  esac
}
for k in 0 1 2 3; do run_tool "$k" >/dev/null 2>&1 || true; done

best=("" "" "" "")
for _ in $(seq 1 "$runs"); do
  for k in 0 1 2 3; do
    s=$(now_ns); rc=0; run_tool "$k" >/dev/null 2>&1 || rc=$?; e=$(now_ns)
    [ "$rc" -eq 0 ] || continue
    t=$((e - s))
    if [ -z "${best[$k]}" ] || [ "$t" -lt "${best[$k]}" ]; then best[$k]=$t; fi
  done
done
for k in 0 1 2 3; do
  [ -n "${best[$k]}" ] || { echo "every run of tool $k failed" >&2; exit 1; }
  best[$k]=$(awk -v t="${best[$k]}" 'BEGIN { printf "%.1f", t / 1e6 }')
done
for f in ours stdout maim import; do
  got=$(/usr/bin/identify -format "%wx%h" "$out/$f.png" 2>/dev/null || echo none)
  [ "$got" = "1920x1080" ] || { echo "$f wrote $got, not 1920x1080" >&2; exit 1; }
done
printf "%-22s %10s\n" "1920x1080 region, PNG" "best of $runs"
printf "%-22s %8sms\n" "snapvane-cli -o FILE" "${best[0]}" "snapvane-cli -o -" "${best[1]}" "maim -g" "${best[2]}" \
  "import -crop" "${best[3]}"
awk -v o="${best[0]}" -v s="${best[1]}" -v a="${best[2]}" -v b="${best[3]}" \
  'BEGIN { m = a; if (b < m) m = b; printf "ratio file = %.2fx, stdout = %.2fx (snapvane / fastest peer)\n", o / m, s / m }'
