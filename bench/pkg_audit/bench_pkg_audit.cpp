// The whole package audit on the benchmark world (1,500 installed packages against 30,000
// destination packages), beside libsolv's testsolv deciding a distupgrade of the same
// system to the same repository: wall times and their ratio (goal: within 5 times).
//
// Make the world first, then run this inside tests/sandbox (the audit writes below /opt
// and reads its knowledge base below /etc):
//   scripts/make-sample-world build/bench-world --packages 1500 --dest-packages 30000
//   tests/sandbox build/bin/bench_pkg_audit build/bench-world
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "pkg_audit_e2e.hpp"
#include "testkit/repo_fixture.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/text.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename Work>
double seconds(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path world = fs::absolute(argc > 1 ? argv[1] : "build/bench-world");
    if (!fs::exists(world / "world.json")) {
        std::cerr << "no world in " << world << ": make it with scripts/make-sample-world "
                  << world.string() << " --packages 1500 --dest-packages 30000\n";
        return 2;
    }
    // The collection and the metadata fetch change the working folder.
    const fs::path solver_testcase = vorn::testkit::source_dir() / "scripts/solver-testcase";
    vorn::pkg_audit_test::install_knowledge_base(world);
    std::cout << "collecting the source system ..." << std::endl;
    auto collection = vorn::pkg_audit_test::collect_world(world);
    const auto options = vorn::utils::load_json_file((world / "world.json").string());

    vorn::repo_test::HttpServer server(world);
    std::size_t planned = 0;
    vorn::testkit::LogCapture log;
    const double audit_time = seconds([&] {
        vorn::pkg_audit::PkgAudit audit(
            {.repo_sources = server.url("dest-repo"),
             .src_base_info = &collection.base_info,
             .src_collect_results = &collection.records,
             .target_os_name = options["dest_dist"].get<std::string>()});
        audit.run();
        planned = audit.dest_package_info.size();
    });

    vorn::testkit::TempDir work;
    vorn::testkit::shell("'" + solver_testcase.string() + "' '" + (world / "src-rpmdb").string() +
                         "' '" + (world / "dest-repo").string() + "' '" + work.str() + "'");
    std::string transaction;
    const double solver_time = seconds([&] {
        transaction = vorn::testkit::shell("testsolv -r '" + (work / "dup-allow.t").string() + "'");
    });

    std::printf("installed packages: %zu, destination packages: %zu\n", collection.records.size(),
                options["dest"].size());
    std::printf("PkgAudit.run(): %.2f s, %zu destination packages planned\n", audit_time, planned);
    std::printf("testsolv distupgrade (testcase read and solved): %.2f s, %zu decisions\n",
                solver_time, vorn::runtime::split(vorn::runtime::strip(transaction), "\n").size());
    // Where the audit's time goes: from each info line to the next.
    const auto records = log.records();
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const double step =
            std::chrono::duration<double>(records[i + 1].created - records[i].created).count();
        if (step >= 0.05 && records[i].level == vorn::logger::Level::INFO)
            std::printf("  %6.2f s after: %.70s\n", step, records[i].message.c_str());
    }
    std::printf("ratio audit / testsolv: %.2f (goal: at most 5)\n", audit_time / solver_time);
    return 0;
}
