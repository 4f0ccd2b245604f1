#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up of Snapvane against two screen-capture peers, in one run on a
# private X server with openbox: time from process start to its first
# visible window, and resident memory once that window is up. The peers are
# ksnip and "flameshot launcher" (Debian packages). Prints the minimum,
# median and maximum of each, and the ratio of the medians against the
# faster peer.
#   bench/startup_vs_peers.sh [build folder] [runs]
# The same test decides for every program: the first viewable window of
# the process with a non-empty name (xdotool's "search --onlyvisible --pid
# PID --name ."). bench/first_window.c polls for it every half millisecond
# from one process; SNAPVANE_BENCH_XDOTOOL=1 polls with xdotool itself
# instead, as earlier runs did (a new xdotool and a 5 ms sleep per poll,
# which adds several milliseconds to every program's figure).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-7}"
snapvane="$build/src/app/snapvane"
for tool in Xvfb openbox xdotool ksnip flameshot cc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install it)"; exit 1; }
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
cleanup() { kill "$wm" "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cc -O2 -o "$work/first_window" "$root/bench/first_window.c" -lxcb || { echo "cannot build first_window (libxcb1-dev)"; exit 1; }
sleep 0.5

# Every program gets the same fresh, private configuration folder.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export SNAPVANE_CONFIG="$work/softinit.ini"

# One start: prints "milliseconds rss_kib".
measure() {
  if [ -z "${SNAPVANE_BENCH_XDOTOOL:-}" ]; then
    "$work/first_window" "$@"
    sleep 0.3
    return
  fi
  measure_xdotool "$@"
}
measure_xdotool() {
  local t0 t1 pid win=""
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  while [ -z "$win" ]; do
    win=$(xdotool search --onlyvisible --pid "$pid" --name . 2>/dev/null | head -1 || true)
    if [ -z "$win" ]; then
      kill -0 "$pid" 2>/dev/null || { echo "process ended without a window: $*" >&2; return 1; }
      sleep 0.005
    fi
  done
  t1=$(date +%s%N)
  sleep 1  # let it settle before reading its memory
  local rss
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.3
  echo "$(( (t1 - t0) / 1000000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { sort -n | awk '{a[NR]=$1} END {printf "%s / %s / %s", a[1], a[int((NR+1)/2)], a[NR]}'; }

declare -A ms kib range
names=(snapvane ksnip flameshot)
cmd_snapvane=("$snapvane")
cmd_ksnip=(ksnip)
cmd_flameshot=(flameshot launcher)
# One uncounted start each (caches and first-start files), then the
# programs take turns run by run, so a passing load on the machine falls on
# all of them alike.
for name in "${names[@]}"; do
  declare -n cmd="cmd_$name"
  measure "${cmd[@]}" >/dev/null
  : >"$work/$name.txt"
done
for _ in $(seq 1 "$runs"); do
  for name in "${names[@]}"; do
    declare -n cmd="cmd_$name"
    measure "${cmd[@]}" >>"$work/$name.txt"
  done
done
for name in "${names[@]}"; do
  ms[$name]=$(cut -d' ' -f1 "$work/$name.txt" | median)
  range[$name]=$(cut -d' ' -f1 "$work/$name.txt" | spread)
  kib[$name]=$(cut -d' ' -f2 "$work/$name.txt" | median)
done

printf '%-12s %26s %10s\n' program "first window min/med/max ms" "RSS (MiB)"
for name in "${names[@]}"; do
  printf '%-12s %26s %10.1f\n' "$name" "${range[$name]}" "$(echo "${kib[$name]} / 1024" | bc -l)"
done
faster=${ms[ksnip]}
[ "${ms[flameshot]}" -lt "$faster" ] && faster=${ms[flameshot]}
ratio=$(echo "${ms[snapvane]} / $faster" | bc -l)
printf 'median of %d runs; start-up ratio snapvane / faster peer = %.2f (target <= 0.5)\n' "$runs" "$ratio"
