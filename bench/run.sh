#!/usr/bin/env bash
# Builds and runs the benchmarks; each reports against a peer measured in the same run.
#   ./bench/run.sh [benchmark options, such as --benchmark_filter=Views]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
install_packages
# Optimised as the tests are built (-O2): GCC 12 at -O3 warns falsely inside std::string.
BUILD_TYPE=RelWithDebInfo build "$root/build-bench" -DDZ_TESTS=OFF -DDZ_BENCH=ON
for program in "$root"/build-bench/bin/bench_*; do
    "$program" "$@"
done
