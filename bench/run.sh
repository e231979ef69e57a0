#!/usr/bin/env bash
# Builds the benchmarks optimised, runs every one of them, and prints one table of their ratios,
# each against a peer measured in the same run:
#
#   ./bench/run.sh [NAME...] [--OPTION...]
#
# With NAMEs, only the programs whose names (after "bench_") hold one of them run, such as bridge
# or network; each --OPTION goes to every program, such as --benchmark_filter=Download for those on
# Google Benchmark.
#
# A program prints "RATIO name measured bound description" lines; the table shows each with "pass"
# when the measured value is within its bound and "miss" when it is not. The status is not zero
# only when a program fails to run. Sizes come from the environment, as each program's opening
# comment says (DZ_BENCH_MIB, DZ_BENCH_REQUESTS, DZ_BENCH_CALLS ...); DZ_BENCH_BUILD names the
# build folder (default build-bench).
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
install_packages
build_dir=${DZ_BENCH_BUILD:-$root/build-bench}
BUILD_TYPE=Release build "$build_dir" -DDZ_TESTS=OFF -DDZ_BENCH=ON

names=()
options=()
for argument in "$@"; do
    if [[ "$argument" == --* ]]; then
        options+=("$argument")
    else
        names+=("$argument")
    fi
done

programs=()
for program in "$build_dir"/bin/bench_*; do
    [[ -x "$program" ]] || continue
    name=$(basename "$program")
    if [[ ${#names[@]} -gt 0 ]]; then
        wanted=0
        for part in "${names[@]}"; do
            [[ "${name#bench_}" == *"$part"* ]] && wanted=1
        done
        [[ $wanted -eq 1 ]] || continue
    fi
    programs+=("$program")
done
if [[ ${#programs[@]} -eq 0 ]]; then
    echo "run.sh: no benchmark to run" >&2
    exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failed=()
for program in "${programs[@]}"; do
    name=$(basename "$program")
    echo "== $name" >&2
    start=$SECONDS
    # Its whole output goes to standard error as it runs; the RATIO lines are gathered after.
    if "$program" "${options[@]}" | tee "$logs/$name.out" >&2; then
        status=0
    else
        status=$?
    fi
    echo "== $name: status $status, $((SECONDS - start)) s" >&2
    if [[ $status -ne 0 ]]; then
        failed+=("$name")
    elif ! grep -q '^RATIO ' "$logs/$name.out"; then
        echo "RATIO $name - - printed no ratio" >>"$logs/$name.out"
    fi
done

echo
cat "$logs"/*.out | awk '
    /^RATIO / {
        name = $2; measured = $3; bound = $4
        description = ""
        for (i = 5; i <= NF; ++i)
            description = description (i > 5 ? " " : "") $i
        if (measured == "-")
            verdict = "none"
        else
            verdict = (measured + 0 <= bound + 0) ? "pass" : "miss"
        rows[++n] = sprintf("%-32s %10s %8s  %-6s  %s", name, measured, bound, verdict, description)
    }
    END {
        printf "%-32s %10s %8s  %-6s  %s\n", "name", "measured", "bound", "result", "description"
        for (i = 1; i <= n; ++i)
            print rows[i]
    }'
if [[ ${#failed[@]} -gt 0 ]]; then
    echo
    echo "did not run: ${failed[*]}"
    exit 1
fi
