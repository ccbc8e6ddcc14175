// Why-lists of one package with many requires: each require that a provide meets records
// (provider, require triple) under the requiring package, and every require is met twice
// (the second time the reason is already there), as when a closure sees a package again.
// Prints the time per recorded reason at several sizes and its growth against the
// smallest; a ratio near 1 means each recording costs the same however long the list is,
// a scan of the list shows a ratio near the ratio of the sizes.
//
// Usage: bench_extra_package_reasons [requires ...]   (default 8000 50000 200000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace {

using vorn::pkg_audit::PkgAudit;
using vorn::pkg_audit::ReasonTuple;
using vorn::pkg_audit::RequireTriple;

struct Run {
    double seconds_per_reason = 0;
    bool order_kept = false;
};

Run record_reasons(std::size_t requires_count) {
    std::vector<RequireTriple> triples;
    triples.reserve(requires_count);
    for (std::size_t i = 0; i < requires_count; ++i) {
        triples.push_back({"libcap" + std::to_string(i) + ".so()(64bit)", ">=",
                           vorn::pkg_audit::make_evr(vorn::runtime::parse_version(
                               "0:1." + std::to_string(i % 97) + "-1"))});
    }
    const std::string provider = "glibc-2.34-1.x86_64.rpm";
    PkgAudit audit;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& triple : triples)
            audit._add_extract_install_package_reason("needy-1.0-1.x86_64", {provider, triple});
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    Run run;
    run.seconds_per_reason = spent.count() / static_cast<double>(2 * requires_count);
    // Each reason once, in the order first recorded.
    const auto& reasons = audit.extract_package_info.at("needy-1.0-1.x86_64");
    run.order_kept = reasons.size() == requires_count;
    for (std::size_t i = 0; run.order_kept && i < requires_count; ++i)
        run.order_kept = std::get<RequireTriple>(reasons[i][1]).name == triples[i].name;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {8000, 50000, 200000};
    double reference = 0;
    for (const std::size_t size : sizes) {
        // The best of three: the machine may be busy with other work.
        Run run = record_reasons(size);
        for (int again = 0; again < 2 && run.order_kept; ++again) {
            const Run next = record_reasons(size);
            if (next.seconds_per_reason < run.seconds_per_reason) run = next;
        }
        if (!run.order_kept) {
            std::fprintf(stderr, "the reasons of %zu requires lost their order\n", size);
            return 1;
        }
        if (reference == 0) reference = run.seconds_per_reason;
        std::printf(
            "extra-package reasons: %zu requires, %.3f s in all, %.0f ns per recording, %.2f "
            "times the first size's\n",
            size, run.seconds_per_reason * 2 * static_cast<double>(size),
            run.seconds_per_reason * 1e9, run.seconds_per_reason / reference);
        std::fflush(stdout);
    }
    return 0;
}
