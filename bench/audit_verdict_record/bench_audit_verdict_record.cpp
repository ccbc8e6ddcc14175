// Records an audit of n packages the way the package audit does (mappings, extra
// installs, error entries with merges, upgrade lookups, levels) and prints the time per
// call for a large n against a run ten times smaller. A ratio near 1 means each call
// costs the same however full the record is; a list scan would show about 10.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"

namespace {

using vorn::audit_verdict_record::AuditVerdictRecord;

double seconds_per_call(int n) {
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (int i = 0; i < n; ++i) {
        sources.push_back("pkg" + std::to_string(i) + "-1.0-1.el7.x86_64");
        destinations.push_back("pkg" + std::to_string(i) + "-2.0-1.nv2203.x86_64.rpm");
    }
    const auto start = std::chrono::steady_clock::now();
    AuditVerdictRecord record;
    long calls = 0;
    for (int i = 0; i < n; ++i, ++calls) record.add_src_to_dest_pkg(sources[i], destinations[i]);
    for (int i = 0; i < n; ++i, ++calls)
        record.add_dest_extra_install_pkg(destinations[(i * 7) % n]);
    for (int i = 0; i < n; ++i, ++calls) {
        record.add_error_information({.src_pkg_name = sources[i % (n / 2)],
                                      .dest_pkg_name = destinations[i % (n / 2)],
                                      .conflict_details = "x",
                                      .level = AuditVerdictRecord::MEDIUM});
    }
    for (int i = 0; i < n; ++i, ++calls)
        record.add_require_missing("req", sources[i % (n / 4)], "prov");
    bool any = false;
    for (int i = 0; i < n; ++i, ++calls) any ^= record.is_upgrade_pkg(sources[(i * 13) % n]);
    for (int i = 0; i < n; ++i, ++calls)
        record.set_error_level(sources[(i * 3) % n], AuditVerdictRecord::LOW);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (any) std::fputs("", stdout);
    return spent.count() / static_cast<double>(calls);
}

}  // namespace

int main() {
    const int small = 2000;
    const int large = 20000;
    const double reference = seconds_per_call(small);
    const double measured = seconds_per_call(large);
    std::printf(
        "audit verdict record: %.0f ns per call at %d packages, %.0f ns at %d, ratio %.2f\n",
        measured * 1e9, large, reference * 1e9, small, measured / reference);
    return 0;
}
