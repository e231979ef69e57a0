#!/usr/bin/env bash
# Runs clang-tidy, with the checks in .clang-tidy, over our own sources in the compile database.
#   scripts/tidy.sh              configure and build build-tidy, then check every source
#   scripts/tidy.sh DIR [REGEX]  use the build in DIR; check only the sources matching REGEX
# The build comes first because sources include generated headers. Fails on any finding, when
# clang-tidy itself fails, and when nothing was checked.
set -euo pipefail
source "$(dirname "$0")/common.sh"

dir=${1:-"$root/build-tidy"}
only=${2:-"^$root/(src|host|platform|tests|bench)/"}
build "$dir" -DDZ_TESTS=ON -DDZ_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$dir" -j"${TIDY_JOBS:-$(nproc)}" -header-filter="^$root/(src|host|platform|tests|bench)/" \
    "$only" 2>&1 | sed -r 's/\x1b\[[0-9;]*m//g' >"$log" || status=$?
checked=$({ grep -E '^clang-tidy' "$log" || true; } | wc -l)
findings=$({ grep -E '^/.*: (warning|error): ' "$log" || true; } | sort -u | wc -l)
if [[ $findings -ne 0 || $status -ne 0 || $checked -eq 0 ]]; then
    grep -A3 -E '^/.*: (warning|error): |^Error' "$log" || tail -20 "$log"
    echo "clang-tidy: $findings findings in $checked sources (status $status)" >&2
    exit 1
fi
echo "clang-tidy: $checked sources, no findings"
