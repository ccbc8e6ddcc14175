#!/bin/bash
# Smoke test of mv: moving files into a folder and a folder tree to a new place.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require mv
cd "$KZ_WORK" || exit 1

mkdir -p src/sub target
echo one >src/one.txt
echo two >src/sub/two.txt
echo x >x.txt
echo y >y.txt
kz_check "mv moves several files into a folder" mv x.txt y.txt target/
kz_check "both files arrived" test -f target/x.txt -a -f target/y.txt
kz_check "mv -t names the target folder first" mv -t src target/x.txt
kz_check "the file is in the named folder" test -f src/x.txt

kz_check "mv moves a folder tree" mv src moved
kz_check_fails "the old folder is gone" test -e src
kz_check_equal "nested files move along" "two" "$(cat moved/sub/two.txt)"
kz_check "mv moves a folder into another" mv moved target/
kz_check_equal "the tree is inside the other folder" "one" "$(cat target/moved/one.txt)"
kz_finish
