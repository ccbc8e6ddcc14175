#!/bin/bash
# Smoke test of pwd: the program reports the folder it runs in.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require pwd

# env runs the pwd program, not the shell's own.
cd -P "$KZ_WORK" || exit 1
here=$(builtin pwd -P)
kz_check_equal "pwd reports the working folder" "$here" "$(env pwd)"
mkdir -p "deeper/still"
cd deeper/still || exit 1
kz_check_equal "pwd follows a change of folder" "$here/deeper/still" "$(env pwd)"
cd / || exit 1
kz_check_equal "pwd reports the root" "/" "$(env pwd)"
kz_finish
