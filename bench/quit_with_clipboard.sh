#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How much longer the program takes to end with one of its pictures on the
# clipboard (handed to the clipboard holder) than with none, without and
# with a clipboard manager (xfce4-clipman) running. The program is started
# on a private Xvfb with openbox, F5 captures the desktop onto the
# clipboard (or not), File > Exit is chosen and every question answered No;
# the time runs from the last answer to the end of the process. Best of
# RUNS runs each.
#   bench/quit_with_clipboard.sh [build folder] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-5}"
app="$build/src/app/snapvane"
[ -x "$app" ] || { echo "no snapvane at $app (build it first)" >&2; exit 2; }
for tool in Xvfb openbox xdotool xclip xfce4-clipman; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps.sh installs it)" >&2; exit 2; }
done
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# one_quit COPY: prints the milliseconds from the last answer to the end.
one_quit() {
  printf "[Options]\nminimize=0\ndelaybeforecapturing=0\nautomatic=%s\n" "$1" >"$work/softinit.ini"
  SNAPVANE_CONFIG="$work/softinit.ini" "$app" >/dev/null 2>&1 &
  local p=$! w=""
  for _ in $(seq 1 200); do
    w=$(xdotool search --all --onlyvisible --pid "$p" --name "Snapvane" 2>/dev/null | head -n1)
    [ -n "$w" ] && break
    sleep 0.05
  done
  xdotool windowactivate --sync "$w"
  sleep 0.3
  xdotool key F5
  sleep 0.8
  xdotool windowactivate --sync "$w"
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  xdotool key x
  local answered=" " last
  last=$(now_ms)
  while kill -0 "$p" 2>/dev/null; do
    for q in $(xdotool search --all --onlyvisible --pid "$p" --name "^Confirm$" 2>/dev/null); do
      case "$answered" in *" $q "*) continue ;; esac
      answered="$answered$q "
      xdotool windowactivate --sync "$q" key --clearmodifiers n
      last=$(now_ms)
    done
    sleep 0.01
  done
  echo $(($(now_ms) - last))
  # Another program takes the clipboard, so no holder stays.
  echo x | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1 &
  sleep 0.2
}

best() {
  local b="" t
  for _ in $(seq 1 "$runs"); do
    t=$(one_quit "$1")
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}

printf "%-26s %14s %14s %10s\n" "" "no picture" "picture" "longer by"
for manager in no yes; do
  if [ "$manager" = yes ]; then
    xfce4-clipman >/dev/null 2>&1 &
    pids+=($!)
    sleep 2
  fi
  without=$(best 0)
  with=$(best 1)
  printf "%-26s %12sms %12sms %8sms\n" "clipboard manager: $manager" "$without" "$with" "$((with - without))"
done
