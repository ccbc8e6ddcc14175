#!/bin/bash
# Smoke test of which: it finds programs along PATH in order and fails for unknown ones.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require which

mkdir -p "$KZ_WORK/first" "$KZ_WORK/second"
for dir in first second; do
    printf '#!/bin/sh\n' >"$KZ_WORK/$dir/kz_probe"
    chmod 755 "$KZ_WORK/$dir/kz_probe"
done
printf '#!/bin/sh\n' >"$KZ_WORK/first/kz_not_executable"
search_path="$KZ_WORK/first:$KZ_WORK/second"
# The program itself is named by its path: PATH below holds only the scratch folders.
which_program=$(command -v which)

kz_check_equal "which takes the first match along PATH" "$KZ_WORK/first/kz_probe" "$(PATH=$search_path "$which_program" kz_probe)"
kz_check_fails "which skips files that are not executable" env PATH="$search_path" "$which_program" kz_not_executable
kz_check_fails "which fails for an unknown program" env PATH="$search_path" "$which_program" kz_no_such_program
kz_check "which finds bash" test -x "$("$which_program" bash)"
kz_finish
