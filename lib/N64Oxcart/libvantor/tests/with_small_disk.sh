#!/bin/sh
# Runs a test with VX_TEST_SMALL_DISK naming a 64 KiB file system of its own, mounted in a private
# mount namespace that ends with the test. Where that cannot be had (no privilege to unshare or to
# mount), the test runs without it and skips.
#
#   with_small_disk.sh TEST_PROGRAM [ARGUMENTS...]
set -u
folder=$(mktemp -d) || exit 1
if command -v unshare >/dev/null && unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private sh -c '
    folder=$1
    shift
    if mount -t tmpfs -o size=64k vx-small-disk "$folder" 2>/dev/null; then
      VX_TEST_SMALL_DISK=$folder exec "$@"
    fi
    exec "$@"' sh "$folder" "$@"
else
  "$@"
fi
status=$?
rmdir "$folder"
exit $status
