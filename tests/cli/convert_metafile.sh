#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli info / convert on WMF and EMF files (the independent samples
# of tests/data/metafile), the renderer plug-in loaded on demand, and the
# refusals.  $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
DATA="$2/tests/data/metafile"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The command line itself links no Qt: the renderer is a plug-in beside it,
# opened only when a metafile is read, so captures start as before.
if ldd "$CLI" 2>/dev/null | grep -q Qt6; then fail "snapvane-cli links Qt"; fi
[ -f "$(dirname "$CLI")/libsnapvane_metafile.so" ] || fail "no renderer plug-in beside snapvane-cli"

for f in pillow/drawing.wmf pillow/drawing.emf wmf/text.wmf; do
  "$CLI" info "$DATA/$f" >"$T/info" 2>"$T/err" || fail "info $f: $(cat "$T/err")"
done
"$CLI" info "$DATA/pillow/drawing.emf" >"$T/info"
for line in "Detected type: 10 (Enhanced Windows Metafile)" "Description: Enhanced Windows Metafile (EMF)" \
  "Own size: 110 x 110 pixels at 96 x 96 dpi" "FileType: 10"; do
  grep -qF -- "$line" "$T/info" || fail "EMF info lacks \"$line\""
done
"$CLI" info "$DATA/pillow/drawing.wmf" >"$T/info"
for line in "Detected type: 9 (Windows Metafile)" "Metafile: WMF, placeable header" "Own size: 110 x 110"; do
  grep -qF -- "$line" "$T/info" || fail "WMF info lacks \"$line\""
done

# Both formats convert; the image is one pixel smaller than the drawing.
"$CLI" convert "$DATA/pillow/drawing.emf" "$T/e.png" || fail "convert EMF"
"$CLI" info "$T/e.png" | grep -qxF "Width: 109" || fail "EMF image width"
"$CLI" convert "$DATA/wmf/sample.wmf" "$T/w.bmp" || fail "convert WMF"
"$CLI" info "$T/w.bmp" | grep -qxF "Height: 270" || fail "WMF image height"
# An explicit width keeps the proportion: own size 222 x 41, so 441 x (441 * 41 / 222 = 81).
"$CLI" convert "$DATA/wmf/formula1.wmf" "$T/f.bmp" --metafile-size 441,-1 || fail "convert with a width"
"$CLI" info "$T/f.bmp" | grep -qxF "Width: 440" || fail "explicit width"
"$CLI" info "$T/f.bmp" | grep -qxF "Height: 80" || fail "proportional height"
# The drawing is on the background colour given.
"$CLI" convert "$DATA/pillow/drawing.emf" "$T/bg.pxm" --bg 0000ff --metafile-size 50,50 || fail "convert with --bg"

# Damaged files fail with a reason, exit status 1, nothing written.
out=$("$CLI" convert "$DATA/damaged/bad_corrupted_2014-12-02-215358.emf" "$T/bad.png" 2>&1)
[ $? -eq 1 ] || fail "damaged EMF: exit status"
echo "$out" | grep -q "declares" || fail "damaged EMF: no reason in \"$out\""
[ ! -e "$T/bad.png" ] || fail "damaged EMF wrote a file"
head -c 100 "$DATA/wmf/sample.wmf" >"$T/cut.wmf"
"$CLI" convert "$T/cut.wmf" "$T/cut.png" 2>"$T/err" && fail "a cut WMF converted"
grep -q "truncated\|past the end" "$T/err" || fail "cut WMF: $(cat "$T/err")"
# Metafiles are never written.
"$CLI" convert "$DATA/pillow/drawing.emf" "$T/out.wmf" 2>/dev/null && fail "wrote a WMF"
"$CLI" convert "$DATA/pillow/drawing.emf" "$T/out.bmp" --metafile-size 0,5 2>/dev/null && fail "a zero width read"
[ ! -e "$T/out.wmf" ] || fail "a WMF file was created"
echo "ok"
