#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli: help text, exit statuses and messages of bad command lines
# and failed operations.  $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# expect STATUS MESSAGE-PART -- command...: runs the CLI, checks the exit
# status and that standard error holds the message part.
expect() {
  local want="$1" msg="$2"
  shift 3
  "$CLI" "$@" >"$T/out" 2>"$T/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "snapvane-cli $* exited $got, expected $want ($(cat "$T/err"))"
  grep -qF -- "$msg" "$T/err" || fail "snapvane-cli $*: message lacks \"$msg\": $(cat "$T/err")"
}

"$CLI" --help >"$T/help" || fail "--help exited non-zero"
for word in "info FILE" "convert IN OUT" "--set FIELD=VALUE" "--index N" "--bg COLOR" "--detect" \
  "--op NAME" "mirror=DIR" "rotate=ANGLE" "canvas=W,H" "crop=X1,Y1,X2,Y2" "Exit status"; do
  grep -qF -- "$word" "$T/help" || fail "--help does not document \"$word\""
done
"$CLI" help convert | grep -qF "Operations" || fail "help convert lists no operations"
"$CLI" convert --help | grep -qF -- "--max-pixels" || fail "convert --help incomplete"
"$CLI" --version >"$T/version" || fail "--version exited non-zero"
grep -qE '^snapvane-cli [0-9]+\.[0-9]+\.[0-9]+$' "$T/version" || fail "--version printed: $(cat "$T/version")"
# help fields: every field --set takes, with its kind; read-only ones left out.
"$CLI" help fields >"$T/fields" || fail "help fields exited non-zero"
for line in "JPEG_Quality +integer" "PNG_Interlaced +boolean" "TIFF_Compression +UNCOMPRESSED\|"; do
  grep -qE "^  $line" "$T/fields" || fail "help fields lacks \"$line\": $(cat "$T/fields")"
done
! grep -qE "^  (ColorMap|IPTC_Info) " "$T/fields" || fail "help fields lists a field that cannot be set"

expect 2 "Usage:" -- 
expect 2 "unknown command \"frobnicate\"" -- frobnicate
expect 2 "info needs a file name" -- info
expect 1 "Cannot open file \"$T/none.bmp\"" -- info "$T/none.bmp"
expect 2 "convert needs an input and an output" -- convert "$T/a.bmp"
expect 2 "unknown operation \"spin\"" -- convert "$T/a.bmp" "$T/b.bmp" --op spin=3
expect 2 "wrong number of arguments in --op crop=1,2" -- convert "$T/a.bmp" "$T/b.bmp" --op crop=1,2
expect 2 "unknown parameter \"JPEG_Qualty\"" -- convert "$T/a.bmp" "$T/b.bmp" --set JPEG_Qualty=5
expect 2 "bad value \"many\" for JPEG_Quality" -- convert "$T/a.bmp" "$T/b.bmp" --set JPEG_Quality=many
expect 2 "cannot be set" -- convert "$T/a.bmp" "$T/b.bmp" --set ColorMap=1
expect 2 "option --op needs a value" -- convert "$T/a.bmp" "$T/b.bmp" --op
expect 2 "bad colour" -- convert "$T/a.bmp" "$T/b.bmp" --bg purpleish
expect 2 "unknown option \"--fast\"" -- convert "$T/a.bmp" "$T/b.bmp" --fast
expect 1 "Cannot open file" -- convert "$T/a.bmp" "$T/b.bmp"

# Content that no reader knows.
printf 'just some text, not an image at all\n' >"$T/t.bmp"
cp "$T/t.bmp" "$T/t.xyz"
expect 1 "unknown image format" -- info "$T/t.bmp"
expect 1 "unknown image format" -- convert "$T/t.bmp" "$T/o.bmp" --detect
expect 1 "cannot read $T/t.xyz: unknown file extension" -- convert "$T/t.xyz" "$T/o.bmp"
# The reader's reason reaches the user.
cp "$T/t.bmp" "$T/t.gif"
expect 1 "cannot read $T/t.gif: not a GIF file" -- convert "$T/t.gif" "$T/o.bmp"
[ ! -e "$T/o.bmp" ] || fail "a failed conversion created its output"
echo "ok"
