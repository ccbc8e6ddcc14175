#!/bin/bash
# Smoke test of df: the root file system and the scratch folder's are reported with sane numbers.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require df

# df -P prints a header and one line per file system: size, used, available, use%.
sane_line() {
    local line
    line=$(df -P "$1" | tail -n 1)
    kz_log "df -P $1: $line"
    awk '{ exit !($2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ && $4 ~ /^[0-9]+$/ && $5 ~ /^[0-9]+%$/ && $2 > 0) }' <<<"$line"
}
kz_check "df reports the root file system" df -P /
kz_check_equal "df -P prints a header and one line" "2" "$(df -P / | wc -l)"
kz_check "the root file system has sane numbers" sane_line /
kz_check "the scratch folder's file system has sane numbers" sane_line "$KZ_WORK"
kz_check "df -i reports inodes" df -iP /
kz_check_fails "df fails on a missing path" df -P "$KZ_WORK/missing"
kz_finish
