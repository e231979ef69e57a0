#!/usr/bin/env bash
# Builds everything and runs the tests.
#   ./test.sh              the tests
#   ./test.sh --sanitize   the same under AddressSanitizer and UBSan
#   further arguments go to ctest (for example -R Crypto)
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

dir="$root/build"
options=()
if [[ "${1:-}" == "--sanitize" ]]; then
    shift
    dir="$root/build-sanitize"
    options=(-DDZ_SANITIZE=ON)
    # The leak checker does not scan what it takes for dynamic TLS: its guess from the calls of
    # __tls_get_addr can be a range that is not mapped (a host's main thread once had 2 MiB at
    # address 0xc9d9), and its scan then crashes at exit. The libraries' TLS lies in the static
    # block, which it scans.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:${LSAN_OPTIONS:-}"
fi
install_packages
build "$dir" -DDZ_TESTS=ON "${options[@]}"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
