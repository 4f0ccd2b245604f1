#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rendering metafiles to PNG, whole process per file, against the peers in
# the same run: snapvane-cli against wmf2gd (libwmf-bin) on every WMF and
# against inkscape on every WMF and EMF of the sample folders. Each program
# draws each file at its own default size; the best of a few runs of the
# whole folder counts. Prints milliseconds per file and the ratios.
#   bench/metafile_vs_peers.sh [build folder] [runs] [WMF folder] [EMF folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
wmfs="${3:-$root/tests/data/metafile/wmf}"
emfs="${4:-$root/tests/data/metafile/emf}"
cli="$build/src/cli/snapvane-cli"
[ -x "$cli" ] || { echo "build snapvane-cli first: $cli"; exit 1; }
for tool in wmf2gd inkscape; do command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }; done
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT

now() { date +%s%N; }
# best_ms "command with {} for the file" files...: best total over the runs,
# in milliseconds.
best_ms() {
  local cmd="$1" best="" start end total f
  shift
  for _ in $(seq 1 "$runs"); do
    start=$(now)
    for f in "$@"; do eval "${cmd//\{\}/\"$f\"}" >/dev/null 2>&1 || true; done
    end=$(now)
    total=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$total" -lt "$best" ]; then best=$total; fi
  done
  echo "$best"
}

mapfile -t wmf < <(ls "$wmfs"/*.wmf)
mapfile -t emf < <(ls "$emfs"/*.emf)
report() {  # name count ms_ours ms_peer peer
  printf '%-5s %3d files  snapvane-cli %7.1f ms/file  %-8s %7.1f ms/file  ratio %.2f\n' "$1" "$2" \
    "$(echo "$3 / $2" | bc -l)" "$5" "$(echo "$4 / $2" | bc -l)" "$(echo "$4 / $3" | bc -l)"
}
ours_wmf=$(best_ms "$cli convert {} $t/o.png" "${wmf[@]}")
gd_wmf=$(best_ms "wmf2gd -t png -o $t/g.png {}" "${wmf[@]}")
ink_wmf=$(best_ms "inkscape --export-type=png --export-filename=$t/i.png {}" "${wmf[@]}")
ours_emf=$(best_ms "$cli convert {} $t/o.png" "${emf[@]}")
ink_emf=$(best_ms "inkscape --export-type=png --export-filename=$t/i.png {}" "${emf[@]}")
report WMF "${#wmf[@]}" "$ours_wmf" "$gd_wmf" wmf2gd
report WMF "${#wmf[@]}" "$ours_wmf" "$ink_wmf" inkscape
report EMF "${#emf[@]}" "$ours_emf" "$ink_emf" inkscape
# The capture command's start, which must not pay for the renderer: the
# whole process of a command that loads no metafile.
start=$(now)
for _ in $(seq 1 50); do "$cli" --help >/dev/null; done
echo "snapvane-cli --help: $(echo "($(now) - $start) / 50000000" | bc -l | cut -c1-5) ms per process (no Qt mapped)"
