#!/bin/bash
# Smoke test of the maxseq setting of sudo: sudo runs, and its policy checker accepts a maximum I/O log sequence number and rejects the setting without a value. Only scratch files are checked: the machine's sudoers is never changed.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require sudo
kz_require visudo

kz_check "sudo runs a command" sudo -n true
printf 'Defaults maxseq=2176782336\n' >"$KZ_WORK/maxseq_ok"
kz_check "a maxseq value is accepted" visudo -c -q -f "$KZ_WORK/maxseq_ok"
printf 'Defaults maxseq=1000\nDefaults log_output\n' >"$KZ_WORK/maxseq_small"
kz_check "a small maxseq with I/O logging is accepted" visudo -c -q -f "$KZ_WORK/maxseq_small"
printf 'Defaults maxseq\n' >"$KZ_WORK/maxseq_bad"
kz_check_fails "maxseq without a value is rejected" visudo -c -q -f "$KZ_WORK/maxseq_bad"
kz_finish
