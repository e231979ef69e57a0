#!/usr/bin/env bash
# Builds and runs the benchmarks; each reports against a peer measured in the same run.
#   ./bench/run.sh [benchmark options, such as --benchmark_filter=Views]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
install_packages
BUILD_TYPE=Release build "$root/build-bench" -DDZ_TESTS=OFF -DDZ_BENCH=ON
for program in "$root"/build-bench/bin/bench_*; do
    "$program" "$@"
done
