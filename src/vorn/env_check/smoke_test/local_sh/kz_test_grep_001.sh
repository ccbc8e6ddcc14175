#!/bin/bash
# Smoke test of grep: matching, counting, inverting, ignoring case, extended patterns and the status of no match.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require grep
cd "$KZ_WORK" || exit 1

printf 'alpha\nBeta\ngamma\nalphabet\n' >words
kz_check_equal "grep prints the matching lines" "alpha
alphabet" "$(grep alpha words)"
kz_check_equal "grep -c counts them" "2" "$(grep -c alpha words)"
kz_check_equal "grep -v prints the others" "Beta
gamma" "$(grep -v alpha words)"
kz_check_equal "grep -i ignores case" "Beta" "$(grep -i beta words)"
kz_check_equal "grep -E takes alternatives" "2" "$(grep -cE '^(Beta|gamma)$' words)"
kz_check_equal "grep -x matches whole lines" "alpha" "$(grep -x alpha words)"
kz_check_fails "grep fails when nothing matches" grep delta words
kz_finish
