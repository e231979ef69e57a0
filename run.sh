#!/usr/bin/env bash
# Builds the host and the library, then shows a page: the start page by default.
#   ./run.sh [--headless] [--profile DIR] [--timeout SECONDS] [PAGE]
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
install_packages
build "$root/build" -DDZ_TESTS=OFF

args=("$@")
# No display and nothing asked: run the start page headless; it prints its results and closes.
if [[ $# -eq 0 && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    args=(--headless)
fi
exec "$root/build/bin/dorodaz-host" "${args[@]}"
