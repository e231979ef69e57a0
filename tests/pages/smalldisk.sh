# Sourced by the scripts that write onto a full disk:
#     small_disk ROOT SIZE FOLDERS...
# makes ROOT afresh with the folders below it, and mounts a private tmpfs of SIZE at ROOT/small
# (unmounted again when the script ends). Without the right to mount, the script ends with
# status 77 (skipped), and says so.
small_disk() {
    small=$1/small
    umount "$small" 2>/dev/null
    rm -rf "$1"
    mkdir -p "$small"
    size=$2
    shift 2
    for folder in "$@"; do
        mkdir -p "$folder"
    done
    if ! mount -t tmpfs -o "size=$size,mode=0700" tmpfs "$small" 2>/dev/null; then
        echo "$(basename "$0"): skipped, this user cannot mount a small tmpfs" >&2
        exit 77
    fi
    trap 'umount "$small"' EXIT
}
