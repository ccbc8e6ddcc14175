# Shared by the command smoke tests (sourced, never run on its own). It gives each test
# its log directory, /var/log/q7Norvane/smoke-test/<script name before the first ".">,
# a scratch folder removed on exit, and checks that log what they find. A test ends
# with kz_finish: status 0 when every check passed, 1 otherwise.
set -u
umask 027
exec </dev/null

KZ_NAME=$(basename "$0")
KZ_NAME=${KZ_NAME%%.*}
KZ_LOG_DIR=/var/log/q7Norvane/smoke-test/$KZ_NAME
KZ_LOG=$KZ_LOG_DIR/$KZ_NAME.log
KZ_FAILED=0

mkdir -p "$KZ_LOG_DIR" || exit 1
KZ_WORK=$(mktemp -d "${TMPDIR:-/tmp}/$KZ_NAME.XXXXXX") || exit 1
trap 'rm -rf "$KZ_WORK"' EXIT

kz_log() {
    printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*" >>"$KZ_LOG"
}

kz_pass() { kz_log "PASS: $1"; }
kz_fail() {
    kz_log "FAIL: $1"
    KZ_FAILED=$((KZ_FAILED + 1))
}

# kz_check <what> <command...>: the command must succeed.
kz_check() {
    local what=$1
    shift
    if "$@" >>"$KZ_LOG" 2>&1; then kz_pass "$what"; else kz_fail "$what (status $?)"; fi
}

# kz_check_fails <what> <command...>: the command must fail.
kz_check_fails() {
    local what=$1
    shift
    if "$@" >>"$KZ_LOG" 2>&1; then kz_fail "$what (it succeeded)"; else kz_pass "$what"; fi
}

# kz_check_equal <what> <expected> <actual>
kz_check_equal() {
    if [ "$2" = "$3" ]; then kz_pass "$1"; else kz_fail "$1: expected '$2', got '$3'"; fi
}

# kz_require <command>: the command under test must be installed.
kz_require() {
    if command -v "$1" >>"$KZ_LOG" 2>&1; then return 0; fi
    kz_fail "$1 is not installed"
    kz_finish
}

kz_finish() {
    if [ "$KZ_FAILED" -eq 0 ]; then
        kz_log "$KZ_NAME passed"
        exit 0
    fi
    kz_log "$KZ_NAME failed: $KZ_FAILED check(s)"
    exit 1
}

kz_log "$KZ_NAME started"
