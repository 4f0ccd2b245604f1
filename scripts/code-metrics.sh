#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Size figures of the sources of a checkout (default: this one), so that two
# commits can be compared with the same counting:
#   - functions over 100 lines and files over 600 lines in src/ (function
#     extents from Universal Ctags: apt-get install universal-ctags);
#   - for each file format, the lines (and files) of src/ outside the
#     format's own module files that name it: its file type constant ftX,
#     its parameter fields X_..., its record kXFormat, functions named
#     ReadX... / WriteX... / IsX... / CountX..., the name as a word ("TGA")
#     or as an extension (".tga").
#   scripts/code-metrics.sh [checkout]
# e.g. compare two commits:
#   git worktree add /tmp/old COMMIT && scripts/code-metrics.sh /tmp/old
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
command -v ctags >/dev/null || { echo "code-metrics.sh: needs ctags (universal-ctags)" >&2; exit 2; }

echo "## Functions over 100 lines in src/ (lines, name, file)"
ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat='%{line} %{end} %{name} %{input}' src |
  awk '$2 - $1 + 1 > 100 {print $2 - $1 + 1, $3, $4}' | sort -k1,1rn -k2 | uniq |
  awk '{print} END {print NR " functions"}'

echo "## Files over 600 lines in src/"
find src -name '*.cpp' -o -name '*.h' | sort | xargs wc -l |
  awk '$2 != "total" && $1 > 600 {print $1, $2; n++} END {print n + 0 " files"}' | sort -k1,1rn

echo "## Lines naming a format outside its own module files (lines / files)"
# FORMAT:own file prefixes in src/formats (the run-length module rle
# belongs to BMP, whose codes it first held; CUR lives in the ICO module).
total_lines=0
for entry in TIFF:tiff GIF:gif JPEG:jpeg PCX:pcx BMP:bmp,rle ICO:ico CUR:ico PNG:png TGA:tga PXM:pxm; do
  name="${entry%%:*}"
  own="${entry#*:}"
  own_re="^src/formats/(${own//,/|})[a-z0-9]*\.(h|cpp):"
  lower="${name,,}"
  pattern="\bft${name}\b|\b${name}_[A-Za-z]|\bk${name}Format\b|\b(Read|Write|Is|Count)${name}[A-Za-z]*|\b${name}\b|\.${lower}\b"
  hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" src | grep -vE "$own_re" || true)
  lines=$(printf '%s\n' "$hits" | grep -c . || true)
  files=$(printf '%s\n' "$hits" | grep . | cut -d: -f1 | sort -u | grep -c . || true)
  total_lines=$((total_lines + lines))
  printf '%-5s %5d / %d\n' "$name" "$lines" "$files"
done
echo "all   $total_lines lines"
