#!/bin/bash
# Smoke test of iptables: a chain and a rule are added, listed and removed in a private network namespace, so the machine's own firewall is never touched.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require iptables
kz_check "iptables reports its version" iptables --version

# The rules go into a network namespace of their own that vanishes with this test.
chain_test() {
    iptables -w -N KZ_TEST &&
        iptables -w -A KZ_TEST -s 192.0.2.1 -p tcp --dport 22 -j DROP &&
        iptables -w -S KZ_TEST | grep -q -- '-A KZ_TEST -s 192.0.2.1/32 -p tcp -m tcp --dport 22 -j DROP' &&
        iptables -w -D KZ_TEST -s 192.0.2.1 -p tcp --dport 22 -j DROP &&
        [ "$(iptables -w -S KZ_TEST | wc -l)" -eq 1 ] &&
        iptables -w -X KZ_TEST &&
        ! iptables -w -S KZ_TEST
}
if command -v unshare >>"$KZ_LOG" 2>&1 && unshare -n true >>"$KZ_LOG" 2>&1; then
    export -f chain_test
    kz_check "iptables adds, lists and removes a rule" unshare -n bash -c chain_test
else
    kz_log "no private network namespace here: only the rule listing is checked"
fi
kz_check "iptables lists the filter table" iptables -w -n -L INPUT
kz_finish
