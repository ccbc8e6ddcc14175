#!/bin/bash
# Smoke test of rmdir: empty folders go, folders with content stay, -p removes parents.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require rmdir
cd "$KZ_WORK" || exit 1

mkdir empty
kz_check "rmdir removes an empty folder" rmdir empty
kz_check_fails "the folder is gone" test -e empty

mkdir full
touch full/file
kz_check_fails "rmdir refuses a folder with content" rmdir full
kz_check "the folder and its file stay" test -f full/file

mkdir -p a/b/c
kz_check "rmdir -p removes the folder and its empty parents" rmdir -p a/b/c
kz_check_fails "the parents are gone" test -e a
kz_check_fails "rmdir fails on a missing folder" rmdir missing
kz_finish
