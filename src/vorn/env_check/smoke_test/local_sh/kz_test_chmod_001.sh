#!/bin/bash
# Smoke test of chmod: octal and symbolic modes and -R.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require chmod
cd "$KZ_WORK" || exit 1

touch file
kz_check "chmod sets an octal mode" chmod 640 file
kz_check_equal "the file has mode 640" "640" "$(stat -c %a file)"
kz_check "chmod adds a permission" chmod u+x,o+r file
kz_check_equal "the file has mode 744" "744" "$(stat -c %a file)"
kz_check "chmod removes a permission" chmod a-r file
kz_check_equal "the file has mode 300" "300" "$(stat -c %a file)"

mkdir -p tree/sub
touch tree/sub/leaf
kz_check "chmod -R changes a tree" chmod -R go-rwx tree
kz_check_equal "the leaf lost group and other rights" "600" "$(stat -c %a tree/sub/leaf)"
kz_check_fails "chmod fails on a missing file" chmod 600 missing
kz_finish
