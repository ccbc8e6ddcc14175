#!/bin/bash
# Smoke test of less: without a terminal it passes a file or its input through unchanged.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require less
cd "$KZ_WORK" || exit 1

seq 1 500 >numbers
# No input preprocessor nor options from the environment may change what less shows.
unset LESSOPEN LESSCLOSE LESS
less numbers >shown 2>>"$KZ_LOG"
kz_check_equal "less shows a file" "0" "$?"
kz_check "what less showed is the file" cmp numbers shown
kz_check_equal "less passes its input through" "one
two" "$(printf 'one\ntwo\n' | less)"
kz_check "less reports a missing file" grep -q 'missing' <<<"$(less missing 2>&1)"
kz_finish
