#!/bin/sh
# cloud-full.sh ROOT RUNNER HOST PAGES: the page cloud-full.html in the host, the profile's cloud
# folder on a tmpfs of 1 MB and the local folder it syncs back to on one of 256 KB, each too small
# for one file the page copies there. Afterwards each holds only the files that were copied whole:
# no part of the file that did not fit, under its name or another. Without the right to mount
# (exit 77) the test is skipped, and says so.
root=$1 runner=$2 host=$3 pages=$4
cloud=$root/profile/cloud local=$root/local
umount "$cloud" 2>/dev/null
umount "$local" 2>/dev/null
rm -rf "$root"
mkdir -p "$root/profile/data/tree" "$cloud" "$local"
if ! mount -t tmpfs -o size=1m,mode=0700 tmpfs "$cloud" 2>/dev/null ||
    ! mount -t tmpfs -o size=256k,mode=0700 tmpfs "$local" 2>/dev/null; then
    umount "$cloud" 2>/dev/null
    echo "cloud-full.sh: skipped, this user cannot mount a small tmpfs" >&2
    exit 77
fi
trap 'umount "$cloud" "$local"' EXIT

# 800 KB to upload, more than the 600 KB left in the cloud; 400 KB in the cloud to bring back,
# more than the local folder holds. Each tree has a small file beside the large one.
head -c 800000 /dev/zero | tr '\0' u >"$root/profile/data/big.bin"
cp "$root/profile/data/big.bin" "$root/profile/data/tree/big.bin"
echo small >"$root/profile/data/tree/small.txt"
mkdir "$cloud/kept"
head -c 400000 /dev/zero | tr '\0' k >"$cloud/kept/big.bin"
echo small >"$cloud/kept/small.txt"

status=0
"$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$root/profile" --timeout 40 "$pages/cloud-full.html" || status=1

expect() { # folder, then the files it must hold, as find names them
    folder=$1
    shift
    found=$(cd "$folder" && find . -type f | sort)
    want=$(printf '%s\n' "$@" | sort)
    if [ "$found" != "$want" ]; then
        echo "cloud-full.sh: $folder holds:" >&2
        echo "$found" >&2
        status=1
    fi
}
expect "$cloud" ./kept/big.bin ./kept/small.txt ./saved/tree/small.txt ./sync/personal/tree/small.txt
expect "$local" ./kept/small.txt
exit $status
