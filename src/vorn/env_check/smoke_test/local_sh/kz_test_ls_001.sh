#!/bin/bash
# Smoke test of ls: sorted listing, hidden files, long form and folder entries.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require ls
cd "$KZ_WORK" || exit 1

mkdir folder
touch b a c .hidden folder/inner
chmod 640 a
kz_check_equal "ls lists names in order" "a
b
c
folder" "$(ls -1)"
kz_check_equal "ls -A adds hidden files" ".hidden
a
b
c
folder" "$(LC_ALL=C ls -1A)"
kz_check_equal "ls -l shows the mode" "-rw-r-----" "$(ls -l a | cut -d' ' -f1)"
kz_check_equal "ls -d lists the folder itself" "folder" "$(ls -d folder)"
kz_check_equal "ls lists a folder's content" "inner" "$(ls folder)"
kz_check_fails "ls fails on a missing name" ls missing
kz_finish
