#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C++ file is formatted by the tree's .clang-format and that
# every source, script and build file carries an SPDX licence line. Prints the
# files that fail and exits 1 if there are any.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
  echo "format-check: clang-format is not installed (bash scripts/setup-deps.sh)" >&2
  exit 1
}
fail=0
bad=$(git ls-files -z '*.cpp' '*.h' '*.c' |
  xargs -0 -P 4 -n 25 clang-format --dry-run --Werror 2>&1 |
  sed -n 's/^\([^ :][^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
for f in $bad; do
  echo "not formatted (clang-format -i $f)"
  fail=1
done
mapfile -t src < <(git ls-files '*.cpp' '*.h' '*.c' '*.inc' '*.sh' '*.py' '*.cmake' \
  'CMakeLists.txt' '*/CMakeLists.txt' '*.bash.in' '*.1.in' '.ci/run')
for f in "${src[@]}"; do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier:' || {
    echo "no SPDX-License-Identifier line near the top: $f"
    fail=1
  }
done
exit $fail
