#!/bin/sh
# full-log.sh ROOT NETSERVER RUNNER HOST PAGES: the page full-log.html in the host, writing a copy,
# an archive, an extraction and a download onto a tmpfs of 64 KB, each too large for it. Each
# fails, leaves nothing on that disk nor a note in the profile, and the host's log says why. Without the right to mount
# (exit 77) the test is skipped, and says so.
root=$1 netserver=$2 runner=$3 host=$4 pages=$5
. "$pages/small-tmpfs.sh"
small_disk "$root" 64k "$root/profile/data/src"
# Bytes that do not compress, so that the archive and its item are as large as they are.
head -c 200000 /dev/urandom >"$root/profile/data/big.bin"
cp "$root/profile/data/big.bin" "$root/profile/data/src/big.bin"

status=0
DZ_SMALL=$small "$netserver" -- "$runner" --status 0 --stdout "all passed" --serve "$pages" -- \
    "$host" --headless --profile "$root/profile" --timeout 40 "{server}/full-log.html?net={net}" || status=1

log=$root/profile/logs/host.log
for member in FileSystem.copy Tools.compress Tools.decompress Network.download; do
    # The download's reason is the download library's own text.
    reason="No space left on device"
    [ $member = Network.download ] && reason=
    if ! grep -q "$member[: ].*$small/.* could not be written: $reason" "$log"; then
        echo "full-log.sh: the log says nothing of $member on the full disk" >&2
        status=1
    fi
done
left=$(cd "$small" && find . -type f)
if [ -n "$left" ]; then
    echo "full-log.sh: left on the full disk: $left" >&2
    status=1
fi
# Every note of a file written beside its name went with the file.
notes=$(ls -A "$root/profile/unfinished" 2>/dev/null)
if [ -n "$notes" ]; then
    echo "full-log.sh: notes left in the profile: $notes" >&2
    status=1
fi
exit $status
