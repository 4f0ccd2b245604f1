#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the standard build types with GCC and with Clang, warnings as
# errors, each in its own tree under build-matrix/.
#   scripts/build-matrix.sh [CONFIG...]      CONFIG = COMPILER-TYPE, e.g. clang-Release
# Without arguments every configuration below is built. To keep the cost
# small, most configurations build the program's own code (the libraries,
# snapvane, snapvane-cli, the man pages and completion); clang-Debug builds
# every target, tests, benchmarks and fuzz replays included, so the test
# code meets the second compiler too. gcc-Release is built with CMake's
# stock Release flags (-O3), as a packager who passes them gets it. GCC
# RelWithDebInfo is the normal build (scripts/build.sh release) and GCC
# Release at -O2 with Debian's flags the package build (scripts/package.sh);
# clang-RelWithDebInfo differs from clang-Release only by -g, so it is
# built only when named.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
all=(gcc-Debug gcc-Release gcc-MinSizeRel clang-Debug clang-Release clang-MinSizeRel)
configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=("${all[@]}")
program_targets=(snapvane-cli snapvane snapvane_data)
for config in "${configs[@]}"; do
  compiler="${config%%-*}" type="${config#*-}"
  case "$compiler" in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    *) echo "unknown compiler in $config" >&2; exit 2 ;;
  esac
  case "$type" in
    Debug | Release | RelWithDebInfo | MinSizeRel) ;;
    *) echo "unknown build type in $config" >&2; exit 2 ;;
  esac
  dir="build-matrix/$config"
  targets=("${program_targets[@]}")
  flags=(-DBUILD_TESTING=OFF -DSNAPVANE_BENCH=OFF)
  if [ "$config" = clang-Debug ]; then
    targets=(all)
    flags=()
  fi
  if [ "$config" = gcc-Release ]; then
    flags+=("-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG")
  fi
  echo "=== $config: ${targets[*]} ==="
  start=$SECONDS
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DSNAPVANE_WERROR=ON "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" >"$dir/build.log" 2>&1 || {
    grep -v '^\[' "$dir/build.log" | head -n 100
    echo "=== $config failed ===" >&2
    exit 1
  }
  echo "=== $config built without warnings in $((SECONDS - start)) s ==="
done
