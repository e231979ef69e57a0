#!/bin/sh
# copy-killed.sh ROOT RUNNER HOST PAGES: the host copies a sparse file of 1 GiB with FileSystem.copy
# (copy-killed.html) and is killed with SIGKILL while it writes. No part of the copy may be under
# its name; the file it was writing beside it stays, and the next start of the host removes it,
# and nothing else: a file of the same pattern that the host did not make stays.
root=$1 runner=$2 host=$3 pages=$4
data=$root/profile/data
rm -rf "$root"
mkdir -p "$data"
truncate -s 1G "$data/big.bin"
echo mine >"$data/.new.bin.decoy"

fail() {
    echo "copy-killed.sh: $*" >&2
    /bin/kill -9 -- "-$pid" 2>/dev/null
    exit 1
}
beside() { ls -A "$data" | grep -v -x -e big.bin -e .new.bin.decoy; }

# In a session of its own, so that the browser's processes go with the host.
setsid "$host" --headless --profile "$root/profile" --timeout 60 "$pages/copy-killed.html" >"$root/out" 2>&1 &
pid=$!
tries=0
until [ -n "$(find "$data" -name '.new.bin.*' ! -name '*.decoy' -size +0 2>/dev/null)" ]; do
    [ -e "$data/new.bin" ] && fail "new.bin appeared while it was being written"
    kill -0 "$pid" 2>/dev/null || fail "the host ended before it copied: $(cat "$root/out")"
    tries=$((tries + 1))
    [ $tries -gt 6000 ] && fail "nothing was written beside new.bin in 60 s"
    sleep 0.01
done
[ -e "$data/new.bin" ] && fail "new.bin appeared while it was being written"
/bin/kill -9 -- "-$pid"
wait "$pid" 2>/dev/null

[ -e "$data/new.bin" ] && fail "a killed copy left new.bin: $(stat -c %s "$data/new.bin") bytes"
left=$(beside)
[ -n "$left" ] || fail "the killed copy left nothing beside new.bin; it was not killed while it wrote"
[ -n "$(ls -A "$root/profile/unfinished" 2>/dev/null)" ] || fail "nothing noted in the profile for $left"

"$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$root/profile" --timeout 30 "$pages/objects.html" >/dev/null ||
    fail "the host did not start again"
left=$(beside)
[ -z "$left" ] || fail "the next start left beside new.bin: $left"
[ -e "$data/.new.bin.decoy" ] || fail "the next start removed a file the host did not make"
[ -z "$(ls -A "$root/profile/unfinished" 2>/dev/null)" ] || fail "the next start kept its notes"
exit 0
