#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of snapvane-cli, run as bash-completion runs it:
# each line of the table is a command line up to the cursor and the words
# the completion must offer (and one it must not).
#   $1 = the generated completion file
set -u
COMPLETION="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -s "$COMPLETION" ] || fail "$COMPLETION was not made"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || fail "bash-completion is not installed"
# shellcheck disable=SC1090
source "$COMPLETION"

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
cd "$T" || exit 1
touch shot.png photo.JPG notes.txt scan.tif icon.ico
mkdir folder

# compopt only works while readline completes; here it has nothing to do.
compopt() { :; }

# Splits the line as readline does for bash (with "=" a word of its own),
# runs the completion function and prints the offers one per line.
complete_line() {
  local line="$1" spaced
  spaced="${line//=/ = }"
  read -r -a COMP_WORDS <<<"$spaced"
  [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$line"
  COMP_POINT=${#line}
  COMPREPLY=()
  _snapvane_cli snapvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

# line | offers that must be there (space separated) | an offer that must not
cases=(
  "snapvane-cli |info convert capture help --version|rotate"
  "snapvane-cli conv|convert|info"
  "snapvane-cli convert x.png y.png --op ro|rotate=|resample="
  "snapvane-cli convert x.png y.png --op eq|equalize|equalize="
  "snapvane-cli convert x.png y.png --set JPEG_Qu|JPEG_Quality=|JPEG_Smooth="
  "snapvane-cli convert x.png y.png --set TIFF_Compression=L|LZW|G4FAX"
  "snapvane-cli convert x.png y.png --set PNG_Interlaced=|true false|LZW"
  "snapvane-cli convert x.png y.png --|--set --op --index --bg --detect --max-pixels|--cursor"
  "snapvane-cli convert |shot.png photo.JPG scan.tif icon.ico folder|notes.txt"
  "snapvane-cli convert shot.png |shot.png scan.tif folder|icon.ico"
  "snapvane-cli info |shot.png icon.ico|notes.txt"
  "snapvane-cli capture |desktop window screen region object|info"
  "snapvane-cli capture desktop -|--delay --cursor --no-hide -o --geometry --monitor --clipboard|--op"
  "snapvane-cli capture desktop -o |shot.png|notes.txt"
  "snapvane-cli help |info convert capture fields|--op"
)
for c in "${cases[@]}"; do
  IFS='|' read -r line want unwanted <<<"$c"
  got="$(complete_line "$line")"
  for w in $want; do
    grep -qxF -- "$w" <<<"$got" || fail "\"$line<TAB>\" does not offer \"$w\" (offers: $(echo $got))"
  done
  if [ -n "$unwanted" ] && grep -qxF -- "$unwanted" <<<"$got"; then
    fail "\"$line<TAB>\" offers \"$unwanted\""
  fi
done
echo "ok"
