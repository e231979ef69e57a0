# Sourced by the full-disk tests.
#     mount_small NAME FOLDER SIZE
# makes FOLDER afresh as a tmpfs of SIZE, private to the user, or ends the test NAME as skipped
# (exit 77), saying so, where this user cannot mount one. The caller unmounts it.
#     small_disk ROOT SIZE FOLDERS...
# makes ROOT afresh with the FOLDERS below it, and mounts such a tmpfs at ROOT/small ($small),
# unmounted again when the script ends.
mount_small() {
    umount "$2" 2>/dev/null
    mkdir -p "$2"
    if ! mount -t tmpfs -o "size=$3,mode=0700" tmpfs "$2" 2>/dev/null; then
        echo "$1: skipped, this user cannot mount a small tmpfs" >&2
        exit 77
    fi
}

small_disk() {
    small=$1/small
    umount "$small" 2>/dev/null
    rm -rf "$1"
    size=$2
    shift 2
    for folder in "$@"; do
        mkdir -p "$folder"
    done
    mount_small "$(basename "$0")" "$small" "$size"
    trap 'umount "$small"' EXIT
}
