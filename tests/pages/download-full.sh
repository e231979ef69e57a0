#!/bin/sh
# download-full.sh ROOT NETSERVER RUNNER HOST PAGES: the page download-full.html in the host, its
# download to a tmpfs of 64 KiB. Afterwards nothing is left there. Without the right to mount
# (exit 77) the test is skipped, and says so.
root=$1 netserver=$2 runner=$3 host=$4 pages=$5
. "$pages/small-tmpfs.sh"
small_disk "$root" 64k

status=0
"$netserver" -- "$runner" --status 0 --stdout "all passed" --serve "$pages" -- \
    "$host" --headless --profile "{profile}" --timeout 40 "{server}/download-full.html?net={net}&small=$small" ||
    status=1
left=$(ls -A "$small")
if [ -n "$left" ]; then
    echo "download-full.sh: left on the small disk: $left" >&2
    status=1
fi
exit $status
