#!/bin/sh
# profile-full.sh ROOT RUNNER HOST PAGES: the profile on a tmpfs of its own. profile-full.html
# writes each file of the profile once with room; when it makes data/fill-now this script keeps
# a copy of the files and fills the disk, and the page writes them again. Then the host starts
# on the full disk with the install root gone from its registry. Afterwards every file is as it
# was before the fill, with nothing left beside it. Without the right to mount (exit 77) the test
# is skipped, and says so.
root=$1 runner=$2 host=$3 pages=$4
profile=$root/profile before=$root/before
. "$4/small-tmpfs.sh"
rm -rf "$root"
mkdir -p "$before"
mount_small profile-full.sh "$profile" 96m
printf '[General]\nkept=1\n' >"$root/late.ini"
cp "$root/late.ini" "$before/late.ini"
trap 'kill $filler 2>/dev/null; umount "$profile"' EXIT
files="apps.json account.json cloud-settings.json cloud-sync.json remote/switches.json skin.json registry.json"

fill() { # the disk to its last page; what is left then is kept by the filler
    head -c 200m /dev/zero >"$profile/filler" 2>/dev/null
    while head -c 4096 /dev/zero >>"$profile/filler" 2>/dev/null; do :; done
}

(
    while [ ! -d "$profile/data/fill-now" ]; do sleep 0.05; done
    for f in $files; do cp "$profile/$f" "$before/$(echo "$f" | tr / _)"; done
    cp "$root/outside.ini" "$before/outside.ini"
    fill
    mkdir "$profile/data/filled"
) &
filler=$!

status=0
"$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$profile" --timeout 60 "$pages/profile-full.html" || status=1
wait $filler

# The start: room for a registry without the install root, then the disk full again.
rm -f "$profile/filler"
python3 -c '
import json, sys
registry = json.load(open(sys.argv[1]))
for hive in registry.values():
    for key in hive.values():
        key.get("values", {}).pop("installroot", None)
json.dump(registry, open(sys.argv[2], "w"), indent=4)
' "$profile/registry.json" "$root/registry.json"
cp "$root/registry.json" "$profile/registry.json"
cp "$root/registry.json" "$before/registry.json"
if grep -qi installroot "$profile/registry.json"; then
    echo "profile-full.sh: the install root is still in the registry" >&2
    status=1
fi
fill
"$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$profile" --timeout 60 "$pages/profile-full-start.html" || status=1

for f in $files; do
    if ! cmp -s "$before/$(echo "$f" | tr / _)" "$profile/$f"; then
        echo "profile-full.sh: $f is not as it was before the disk filled:" >&2
        head -c 300 "$profile/$f" >&2
        echo >&2
        status=1
    fi
done
for f in outside.ini late.ini; do
    if ! cmp -s "$before/$f" "$root/$f"; then
        echo "profile-full.sh: $f is not as it was before the disk filled:" >&2
        head -c 300 "$root/$f" >&2
        echo >&2
        status=1
    fi
done
left=$(cd "$profile" && find . -maxdepth 2 -name '.*.*' -type f)
if [ -n "$left" ]; then
    echo "profile-full.sh: left beside the files: $left" >&2
    status=1
fi
exit $status
