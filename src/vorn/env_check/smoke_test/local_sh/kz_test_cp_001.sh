#!/bin/bash
# Smoke test of cp: copying a file, keeping its mode with -p, a tree with -r, into a folder.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require cp
cd "$KZ_WORK" || exit 1

printf 'content\n' >file
chmod 600 file
touch -d '2001-02-03 04:05:06' file
kz_check "cp copies a file" cp file copy
kz_check_equal "the copy has the same content" "content" "$(cat copy)"
kz_check "cp -p keeps mode and time" cp -p file kept
kz_check_equal "mode and time are kept" "$(stat -c '%a %Y' file)" "$(stat -c '%a %Y' kept)"

mkdir -p tree/sub target
echo leaf >tree/sub/leaf
kz_check "cp -r copies a tree" cp -r tree tree_copy
kz_check_equal "the tree copy holds the leaf" "leaf" "$(cat tree_copy/sub/leaf)"
kz_check "cp copies into a folder" cp file copy target/
kz_check "both files are in the folder" test -f target/file -a -f target/copy
kz_check_fails "cp fails on a missing source" cp missing elsewhere
kz_finish
