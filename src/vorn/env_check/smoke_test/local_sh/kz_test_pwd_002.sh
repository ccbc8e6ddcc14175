#!/bin/bash
# Smoke test of pwd through a symbolic link: -L keeps the link, -P resolves it.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require pwd

cd -P "$KZ_WORK" || exit 1
here=$(builtin pwd -P)
mkdir real
ln -s real link
cd -L link || exit 1
kz_check_equal "pwd -L keeps the link in the path" "$here/link" "$(env pwd -L)"
kz_check_equal "pwd -P resolves the link" "$here/real" "$(env pwd -P)"
kz_check_equal "pwd -P ignores a wrong PWD" "$here/real" "$(env PWD=/nowhere pwd -P)"
kz_finish
