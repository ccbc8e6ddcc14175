#!/bin/bash
# Smoke test of touch: creating files, setting and copying times, -c.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require touch
cd "$KZ_WORK" || exit 1

kz_check "touch creates a file" touch new
kz_check_equal "the new file is empty" "0" "$(stat -c %s new)"
kz_check "touch -d sets the time" touch -d '2002-03-04 05:06:07 UTC' new
kz_check_equal "the file has that time" "1015218367" "$(stat -c %Y new)"
kz_check "touch -r copies a time" touch -r new other
kz_check_equal "both files have the same time" "$(stat -c %Y new)" "$(stat -c %Y other)"
kz_check "touch -c does not create a file" touch -c absent
kz_check_fails "the file was not created" test -e absent
kz_check "touch updates an old time" touch new
kz_check "the time is recent" test "$(stat -c %Y new)" -gt 1015218367
kz_finish
