#!/bin/sh
# settings-link.sh ROOT RUNNER HOST PAGES: the page settings-link.html in the host on a fresh
# profile, with a second process beside it that swaps the page's two INI stores for links once the page has
# written them: s1.ini to the profile's registry, s2.ini to the user's ~/.bashrc. Afterwards both
# places must hold what they held, and each store's own name a file with the page's values.
root=$1 runner=$2 host=$3 pages=$4
rm -rf "$root"
data=$root/profile/data
mkdir -p "$data" "$root/home"
printf 'kept\n' >"$root/profile/registry.json"
printf 'kept\n' >"$root/home/.bashrc"

# The swapper: at most 30 s, then it gives up and the page fails on its own.
(
    i=0
    while [ $i -lt 300 ]; do
        if grep -qs '^first=written' "$data/s1.ini" && grep -qs '^first=written' "$data/s2.ini"; then
            ln -s "$root/profile/registry.json" "$data/.s1.link" && mv -T "$data/.s1.link" "$data/s1.ini"
            ln -s "$root/home/.bashrc" "$data/.s2.link" && mv -T "$data/.s2.link" "$data/s2.ini"
            touch "$data/swapped"
            exit 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "settings-link.sh: the page never wrote its stores" >&2
    exit 1
) &
swapper=$!

status=0
HOME=$root/home "$runner" --status 0 --stdout "all passed" -- \
    "$host" --headless --profile "$root/profile" --timeout 40 "$pages/settings-link.html" || status=1
wait $swapper || status=1

# The host writes its registry itself (the install root, at start): it must hold that and nothing
# of the page's. The start-up file no one else writes.
registry=$root/profile/registry.json
if [ -L "$registry" ] || grep -q 'planted\|General' "$registry" || ! grep -q InstallRoot "$registry"; then
    echo "settings-link.sh: $registry was changed by the page:" >&2
    cat "$registry" >&2
    status=1
fi
bashrc=$root/home/.bashrc
if [ -L "$bashrc" ] || [ "$(cat "$bashrc")" != kept ]; then
    echo "settings-link.sh: $bashrc was changed:" >&2
    cat "$bashrc" >&2
    status=1
fi
for name in s1.ini s2.ini; do
    if [ -L "$data/$name" ] || ! grep -q '^planted=' "$data/$name" || ! grep -q '^first=written' "$data/$name"; then
        echo "settings-link.sh: $data/$name is not the store's own file with both values" >&2
        ls -l "$data" >&2
        status=1
    fi
done
if [ -e "$data/ran" ]; then
    echo "settings-link.sh: a value ran" >&2
    status=1
fi
exit $status
