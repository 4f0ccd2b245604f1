#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The interactive path against the operation alone, on the same 3840 x 2160
# picture: Rotate... 30 degrees antialiased and Resize Image Lanczos3 to
# half in the real main window (from OK to the repainted page), beside the
# same operation in snapvane-cli (the command with the operation minus the
# same command without it, so reading and writing the file cancel out) and
# beside the operation called directly. Resize Image writes a quarter of the
# pixels, so its command-line difference also lacks three quarters of the
# writing: there the ratio to the direct call is the one that tells. Runs on $DISPLAY, or on a private
# Xvfb with openbox when there is none.
#   bench/imagecommands_vs_cli.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-7}"
tmp="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$tmp"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 190 220); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
fi
export QT_QPA_PLATFORM=xcb

bench="$build/bench/bench_imagecommands"
"$bench" --write-ppm "$tmp/in.ppm"
"$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null >"$tmp/gui.csv"
# A benchmark's row: its name, then /manual_time or /real_time, then _median.
row='^"%s(/[a-z_]+)?_median"$'
median() { awk -F, -v n="$(printf "$row" "$1")" '$1 ~ n {print $3}' "$tmp/gui.csv" | head -1; }
counter() {  # a counter's largest value: the _max aggregate is not kept, use the median line
  awk -F, -v n="$(printf "$row" "$1")" -v c="$2" 'NR == 1 {for (i = 1; i <= NF; i++) if ($i == c || $i == "\"" c "\"") col = i}
    $1 ~ n {print $col}' "$tmp/gui.csv" | head -1
}

cli_median() {  # median wall time in ms of a command, over $runs runs
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'
}
cli="$build/src/cli/snapvane-cli"
without=$(cli_median "$cli" convert "$tmp/in.ppm" "$tmp/out.ppm")

report() {  # name, GUI benchmark, direct benchmark, CLI operation
  local gui direct with op
  gui=$(median "$2")
  direct=$(median "$3")
  with=$(cli_median "$cli" convert "$tmp/in.ppm" "$tmp/out.ppm" --op "$4")
  op=$(awk -v a="$with" -v b="$without" 'BEGIN {printf "%.3f", a - b}')
  echo "$1, 3840 x 2160"
  echo "  window, OK to repainted page: ${gui} ms (median of $runs)"
  echo "  longest event-loop stall during it: $(counter "$2" ui_stall_ms) ms; longest gap between progress-bar paints: $(counter "$2" bar_gap_ms) ms"
  echo "  operation called directly:    ${direct} ms"
  echo "  snapvane-cli --op $4: ${op} ms (${with} ms with it - ${without} ms without, medians of $runs)"
  awk -v g="$gui" -v o="$op" -v d="$direct" \
    'BEGIN {printf "  window / cli operation: %.2f   window / direct: %.2f\n", g / o, g / d}'
}
report "Rotate... 30 degrees, antialiased" BM_GuiRotate30Antialiased BM_OpRotate30Antialiased "rotate=30,1"
report "Resize Image to half, Lanczos3" BM_GuiResampleHalfLanczos3 BM_OpResampleHalfLanczos3 "resample=1920,1080,Lanczos3"
