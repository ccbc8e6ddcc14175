#!/bin/bash
# Smoke test of chown: owner and group of a file, a tree with -R, and --reference.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require chown
cd "$KZ_WORK" || exit 1

touch file
kz_check "chown sets owner and group" chown 65534:65534 file
kz_check_equal "the file has the new owner" "65534:65534" "$(stat -c %u:%g file)"

mkdir -p tree/sub
touch tree/sub/leaf
kz_check "chown -R sets the owner of a tree" chown -R 2:2 tree
kz_check_equal "the leaf has the new owner" "2:2" "$(stat -c %u:%g tree/sub/leaf)"

touch copy
kz_check "chown --reference copies the owner" chown --reference=file copy
kz_check_equal "the owners match" "$(stat -c %u:%g file)" "$(stat -c %u:%g copy)"
kz_check_fails "chown fails on a missing file" chown 0:0 missing
kz_finish
