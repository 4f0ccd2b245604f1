#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# README command one: installs what is missing, builds and starts Snapvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh release
if [ -x build/src/app/snapvane ]; then
  exec build/src/app/snapvane "$@"
fi
exec build/src/cli/snapvane-cli --help
