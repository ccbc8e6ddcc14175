#!/bin/bash
# Smoke test of find: by name, by type, by depth, empty entries and modification order.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require find
cd "$KZ_WORK" || exit 1

mkdir -p tree/a/deep tree/b
echo x >tree/a/one.log
echo x >tree/a/deep/two.log
echo x >tree/b/three.txt
: >tree/b/empty.txt
touch -d '2000-01-01' tree/a/one.log tree/a/deep/two.log tree/b/empty.txt
kz_check_equal "find -name matches a pattern" "tree/a/deep/two.log
tree/a/one.log" "$(find tree -name '*.log' | sort)"
kz_check_equal "find -type d lists folders" "tree
tree/a
tree/a/deep
tree/b" "$(find tree -type d | sort)"
kz_check_equal "find -maxdepth stops descending" "tree/a/one.log" "$(find tree -maxdepth 2 -name '*.log')"
kz_check_equal "find -empty finds empty files" "tree/b/empty.txt" "$(find tree -type f -empty)"
kz_check_equal "find -newer compares times" "tree/b/three.txt" "$(find tree -type f -newer tree/a/one.log)"
kz_check_fails "find fails on a missing start" find missing
kz_finish
