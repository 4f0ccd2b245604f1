#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 1024 x 1024 complex 2-D forward + inverse transform: ours against FFTW
# (single and double precision, linked into bench_fft only), in one run,
# medians of several repetitions, ratios printed by the benchmark.
#   bench/fft_vs_fftw.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-7}"
"$build/bench/bench_fft" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true
