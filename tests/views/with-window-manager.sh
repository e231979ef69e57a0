#!/usr/bin/env bash
# Runs a test program on a virtual display of its own with a small window manager, for what
# only a window manager does: activation, maximising, moving windows. Exits 77 (skipped) when
# Xvfb or openbox is missing.
set -euo pipefail
for tool in Xvfb openbox xprop xdotool; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
wm=
until [[ -s "$dir/display" ]]; do kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start"; exit 1; }; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dir/display")"
openbox --sm-disable 2>/dev/null &
wm=$!
# The window manager is there once it names its check window on the root.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
DZ_TEST_PLATFORM=xcb "$@"
