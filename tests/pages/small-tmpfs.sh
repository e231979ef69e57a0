# Sourced by the full-disk tests: mount_small NAME FOLDER SIZE makes FOLDER afresh as a tmpfs of
# SIZE, private to the user, or ends the test as skipped (exit 77), saying so, where this user
# cannot mount one. The caller unmounts it.
mount_small() {
    umount "$2" 2>/dev/null
    mkdir -p "$2"
    if ! mount -t tmpfs -o "size=$3,mode=0700" tmpfs "$2" 2>/dev/null; then
        echo "$1: skipped, this user cannot mount a small tmpfs" >&2
        exit 77
    fi
}
