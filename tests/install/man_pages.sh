#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man pages made from the programs' --help: man renders them without a
# warning, and the page holds the program's real help text.
#   $1 = snapvane-cli, $2 = folder of the generated pages, $3 = snapvane
#   (when the GUI is built)
set -u
CLI="$1" MAN="$2" GUI="${3:-}"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

pages=(snapvane-cli)
[ -n "$GUI" ] && pages+=(snapvane)
for page in "${pages[@]}"; do
  [ -s "$MAN/$page.1.gz" ] || fail "$page.1.gz was not made"
  gzip -t "$MAN/$page.1.gz" || fail "$page.1.gz is not a gzip file"
  MANWIDTH=120 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$MAN/$page.1" >"$T/$page.txt" 2>"$T/$page.err" ||
    fail "man $page failed: $(cat "$T/$page.err")"
  [ ! -s "$T/$page.err" ] || fail "man $page warns: $(cat "$T/$page.err")"
done

# Every line of the help text is in the page, as the program prints it
# (man keeps the no-fill lines; only the indentation moves).
for page in "${pages[@]}"; do
  program="$CLI"
  [ "$page" = snapvane ] && program="$GUI"
  "$program" --help >"$T/help" || fail "$page --help failed"
  missing=0
  while IFS= read -r line; do
    text="$(echo "$line" | sed -e 's/^ *//' -e 's/ *$//')"
    [ -z "$text" ] && continue
    if ! grep -qF -- "$text" "$T/$page.txt"; then
      echo "not in the page: $text" >&2
      missing=1
    fi
  done <"$T/help"
  [ "$missing" = 0 ] || fail "the $page page lacks lines of --help"
  for heading in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$heading" "$T/$page.txt" || fail "$page page has no $heading section"
  done
done
echo "ok"
