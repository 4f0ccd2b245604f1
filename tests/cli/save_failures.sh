#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli convert when a save cannot complete: a refused write names
# its cause in the same words for every format, and a convert killed while
# it writes leaves nothing behind in the target's folder.
# $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# noise W H FILE: a 24-bit BMP of random pixels (no format packs it small).
noise() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, struct, sys
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
row = (w * 3 + 3) & ~3
size = 54 + row * h
with open(path, "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, row * h, 2835, 2835, 0, 0))
    f.write(os.urandom(row * h))
PY
}

# 1. A file-size limit of 2 KB: the kernel refuses the writes past it
# (EFBIG) as a full disk does (ENOSPC).
noise 200 150 "$T/noise.bmp" || fail "cannot make the noise picture"
mkdir "$T/limited"
for ext in bmp jpg png gif pcx tif; do
  if (trap '' XFSZ; ulimit -f 2; exec "$CLI" convert "$T/noise.bmp" "$T/limited/n.$ext") 2>"$T/err"; then
    fail "$ext: saved past the size limit"
  fi
  grep -qF "File too large" "$T/err" || fail "$ext: the cause is not named: $(cat "$T/err")"
done
[ -z "$(ls -A "$T/limited")" ] || fail "failed saves left files: $(ls -A "$T/limited")"

# 2. kill -9 while the converted picture is being written: never a
# temporary file left behind (an anonymous one has no name to leave).
noise 3000 2500 "$T/big.bmp" || fail "cannot make the big picture"
caught=0
for round in 1 2 3 4 5 6; do
  out="$T/out$round"
  mkdir "$out"
  "$CLI" convert "$T/big.bmp" "$out/old.bmp" &
  pid=$!
  # Wait until the save is under way: a file of the target's folder is open
  # or has appeared there.
  seen=0
  for _ in $(seq 1 5000); do
    if [ -n "$(ls -A "$out")" ] || ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "$out/"; then
      seen=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$seen" = 1 ] && caught=$((caught + 1))
  left="$(ls -A "$out")"
  case "$left" in
    "") ;;
    old.bmp) [ "$(stat -c %s "$out/old.bmp")" = "$(stat -c %s "$T/big.bmp")" ] ||
      fail "round $round: a partial old.bmp" ;;
    *) fail "round $round: the killed save left: $left" ;;
  esac
done
[ "$caught" -ge 1 ] || fail "no convert was caught while it wrote"
echo "ok ($caught saves killed while writing)"
