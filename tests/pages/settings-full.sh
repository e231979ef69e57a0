#!/bin/sh
# settings-full.sh ROOT RUNNER HOST PAGES: the page settings-full.html in the host, its INI store
# on a tmpfs of 300 KB. Afterwards the store's file must be whole: every line the section or one
# key with its full 100,000 characters, the first key there, the last line ended, nothing left
# beside it. Without the right to mount (exit 77) the test is skipped, and says so.
root=$1 runner=$2 host=$3 pages=$4
. "$pages/small-tmpfs.sh"
small_disk "$root" 300k "$root/profile"

status=0
DZ_SMALL=$small "$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$root/profile" --timeout 40 "$pages/settings-full.html" || status=1

file=$small/s.ini
if ! awk '
    $0 == "[General]" { next }
    /^k[0-9]=/ { if (length($0) != 3 + 100000) bad = 1; if ($0 ~ /^k0=/) first = 1; next }
    { bad = 1 }
    END { exit (bad || !first) }' "$file"; then
    echo "settings-full.sh: $file is not whole:" >&2
    cut -c1-60 "$file" >&2
    status=1
fi
if [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "settings-full.sh: $file ends in the middle of a line" >&2
    status=1
fi
left=$(ls -A "$small")
if [ "$left" != s.ini ]; then
    echo "settings-full.sh: left beside the store: $left" >&2
    status=1
fi
exit $status
