#!/bin/bash
# Smoke test of mv: renaming a file in its folder, overwriting and refusing to overwrite.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require mv
cd "$KZ_WORK" || exit 1

echo "first" >a.txt
kz_check "mv renames a file" mv a.txt b.txt
kz_check_fails "the old name is gone" test -e a.txt
kz_check_equal "the content moves with the file" "first" "$(cat b.txt)"

echo "second" >c.txt
kz_check "mv -f replaces an existing target" mv -f c.txt b.txt
kz_check_equal "the target holds the moved content" "second" "$(cat b.txt)"

echo "third" >d.txt
mv -n d.txt b.txt >>"$KZ_LOG" 2>&1
kz_check_equal "mv -n keeps an existing target" "second" "$(cat b.txt)"
kz_check "mv -n leaves the source in place" test -e d.txt
kz_finish
