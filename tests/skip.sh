# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the script tests. skip REASON ends the test as skipped: exit
# code 77, which CTest reports as a skip (SKIP_RETURN_CODE). In CI
# (CI=true) a skipped test is a failure, since every tool a test needs is
# installed there.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: cannot run in CI: $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
