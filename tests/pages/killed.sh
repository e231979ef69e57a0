#!/bin/sh
# killed.sh ROOT RUNNER HOST PAGE NAME [NET]: the page writes NAME in the profile's data folder
# from a sparse file of 1 GiB there (big.bin, and src/big.bin), or from the server NET (whose
# address it finds in net.txt there), and the host is killed with SIGKILL while it writes. No part of it may be under NAME; the file it was writing beside it stays, and the
# next start of the host removes it, and nothing else: a file of the same pattern that the host
# did not make stays.
root=$1 runner=$2 host=$3 page=$4 name=$5 net=$6
data=$root/profile/data
rm -rf "$root"
mkdir -p "$data/src"
truncate -s 1G "$data/big.bin"
truncate -s 1G "$data/src/big.bin"
printf %s "$net" >"$data/net.txt"
echo mine >"$data/.$name.decoy"

fail() {
    echo "killed.sh: $*" >&2
    /bin/kill -9 -- "-$pid" 2>/dev/null
    exit 1
}
beside() { ls -A "$data" | grep -v -x -e big.bin -e src -e net.txt -e ".$name.decoy"; }

# In a session of its own, so that the browser's processes go with the host.
setsid "$host" --headless --profile "$root/profile" --timeout 60 "$page" >"$root/out" 2>&1 &
pid=$!
tries=0
until [ -n "$(find "$data" -maxdepth 1 -name ".$name.*" ! -name '*.decoy' -size +0 2>/dev/null)" ]; do
    [ -e "$data/$name" ] && fail "$name appeared while it was being written"
    kill -0 "$pid" 2>/dev/null || fail "the host ended before it wrote: $(cat "$root/out")"
    tries=$((tries + 1))
    [ $tries -gt 6000 ] && fail "nothing was written beside $name in 60 s"
    sleep 0.01
done
[ -e "$data/$name" ] && fail "$name appeared while it was being written"
/bin/kill -9 -- "-$pid"
wait "$pid" 2>/dev/null

[ -e "$data/$name" ] && fail "a killed host left $name: $(stat -c %s "$data/$name") bytes"
left=$(beside)
[ -n "$left" ] || fail "the killed host left nothing beside $name; it was not killed while it wrote"
[ -n "$(ls -A "$root/profile/unfinished" 2>/dev/null)" ] || fail "nothing noted in the profile for $left"

"$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$root/profile" --timeout 30 "$(dirname "$page")/objects.html" >/dev/null ||
    fail "the host did not start again"
left=$(beside)
[ -z "$left" ] || fail "the next start left beside $name: $left"
[ -e "$data/.$name.decoy" ] || fail "the next start removed a file the host did not make"
[ -z "$(ls -A "$root/profile/unfinished" 2>/dev/null)" ] || fail "the next start kept its notes"
exit 0
