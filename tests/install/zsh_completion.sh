#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The zsh completion of snapvane-cli, run in an interactive zsh on a
# pseudo-terminal: each line of the table is typed with a Tab after it, and
# the line zsh then shows must hold the completed word.
#   $1 = the generated completion file
set -u
COMPLETION="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -s "$COMPLETION" ] || fail "$COMPLETION was not made"
command -v zsh >/dev/null || fail "zsh is not installed"
zsh -n "$COMPLETION" || fail "zsh cannot parse $COMPLETION"

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
cp "$COMPLETION" "$T/"
touch "$T/shot.png" "$T/notes.txt"

# typed text | what the line must show after the Tab
cases=(
  "snapvane-cli conv|snapvane-cli convert"
  "snapvane-cli convert x.png y.png --op ro|--op rotate="
  "snapvane-cli convert x.png y.png --op equ|--op equalize"
  "snapvane-cli convert x.png y.png --set JPEG_Qu|--set JPEG_Quality"
  "snapvane-cli convert x.png y.png --set TIFF_Compression=PACK|TIFF_Compression=PACKBITS"
  "snapvane-cli capture desk|capture desktop"
  "snapvane-cli info sh|info shot.png"
)
printf '%s\n' "${cases[@]}" >"$T/cases"
cat >"$T/drive.zsh" <<'ZSH'
zmodload zsh/zpty
cd $1
zpty z zsh -f -i
zpty -w z "PS1='%% '; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; zstyle ':completion:*' menu no; echo READY"
# Wait for the output of the echo (the echoed command line holds READY
# too, but in quotes).
out=""
for i in {1..100}; do
  sleep 0.05
  while zpty -r -t z chunk; do out+=$chunk; done
  [[ $out == *$'\n'READY* ]] && break
done
[[ $out == *$'\n'READY* ]] || { print -r -- "zsh did not start: ${(q)out}"; exit 1 }
sleep 0.2
while zpty -r -t z chunk; do :; done
status_=0
while IFS='|' read -r typed want; do
  zpty -w -n z "$typed"$'\t'
  res=""
  for i in {1..40}; do
    sleep 0.05
    while zpty -r -t z chunk; do res+=$chunk; done
    [[ $res == *"$want"* ]] && break
  done
  if [[ $res != *"$want"* ]]; then
    print -r -- "\"$typed<TAB>\" did not give \"$want\": ${(q)res}"
    status_=1
  fi
  zpty -w -n z $'\x15'   # Ctrl-U: empty the line for the next case
  sleep 0.1
  while zpty -r -t z chunk; do :; done
done < $2
zpty -d z
exit $status_
ZSH
timeout 60 zsh -f "$T/drive.zsh" "$T" "$T/cases" || fail "zsh completion"
echo "ok"
