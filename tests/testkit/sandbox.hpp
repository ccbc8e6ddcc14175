#pragma once
// The test programs' own entry into the sandbox that tests/sandbox gives a command:
// the same private mount namespace and throwaway trees, made with a few system calls
// instead of a shell and a dozen mount processes for every test case.

namespace vorn::testkit {

// Moves this process into a private mount namespace in which /opt, /var/log, /boot,
// /etc/q7Norvane, /var/cache/dnf and /var/lib/dnf are empty tmpfs trees and /etc and
// /usr/sbin are overlays whose writes vanish with the process. Does nothing inside a
// sandbox already; throws when the namespace or a mount cannot be made.
void enter_sandbox();

}  // namespace vorn::testkit
