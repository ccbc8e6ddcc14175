// The whole package audit on the benchmark world (1,500 installed packages against 30,000
// destination packages), beside libsolv deciding a distupgrade of the same system to the
// same repository: wall times and their ratio (goal: within 2 times).
//
// The reference starts where the audit starts, from the repository's packed metadata and
// the rpm database: repo2solv -F converts the repository with its file lists, rpmdb2solv
// the installed packages, and testsolv solves over the two solv files. For comparison the
// audit is also set beside testsolv alone on a testcase prepared beforehand (the world in
// testtags form), and its time is given without its metadata fetch (download, digest
// check and unpacking of the bzip2 databases), which is the largest single step.
//
// Make the world first, then run this inside tests/sandbox (the audit writes below /opt
// and reads its knowledge base below /etc):
//   scripts/make-sample-world build/bench-world --packages 1500 --dest-packages 30000
//   tests/sandbox build/bin/bench_pkg_audit build/bench-world
//
// Speed work must not change a result file. With BENCH_RESULTS=<folder> every run's result
// files are compared with the ones in that folder (outside the timing), and with
// VORN_UPDATE_GOLDEN=1 as well they are written there first. BENCH_STEP=<seconds> lists
// the steps from that length on (default 0.05).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

struct AuditRun {
    double total = 0;
    double fetch = 0;
    std::size_t planned = 0;
    std::vector<std::pair<double, std::string>> steps;  // slow steps: seconds, log line
};

AuditRun run_audit(vorn::repo_test::HttpServer& server,
                   vorn::pkg_audit_test::Collection& collection,
                   const vorn::runtime::Json& options) {
    AuditRun result;
    vorn::testkit::LogCapture log;
    std::optional<vorn::pkg_audit::PkgAudit> audit;
    result.total = seconds([&] {
        audit.emplace(vorn::pkg_audit::PkgAuditOptions{
            .repo_sources = server.url("dest-repo"),
            .src_base_info = &collection.base_info,
            .src_collect_results = &collection.records,
            .target_os_name = options["dest_dist"].get<std::string>()});
        audit->run();
    });
    result.planned = audit->dest_package_info.size();
    if (const char* saved = std::getenv("BENCH_RESULTS")) {
        const std::string differences = vorn::pkg_audit_test::compare_with_golden(
            vorn::pkg_audit_test::read_results(*audit), saved);
        std::cout << "result files against " << saved << ": "
                  << (differences.empty() ? "the same\n" : "\n" + differences) << std::flush;
    }
    // Letting go of the audit's indexes is part of its time.
    result.total += seconds([&] { audit.reset(); });
    const char* step_text = std::getenv("BENCH_STEP");
    const double shown_step = step_text ? std::atof(step_text) : 0.05;
    const auto records = log.records();
    std::optional<std::chrono::system_clock::time_point> fetch_start;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const auto& message = records[i].message;
        if (message.starts_with("start download source database")) fetch_start = records[i].created;
        // The step after the fetch is the classification.
        if (fetch_start && records[i + 1].message.starts_with("classification")) {
            result.fetch =
                std::chrono::duration<double>(records[i + 1].created - *fetch_start).count();
            fetch_start.reset();
        }
        const double step =
            std::chrono::duration<double>(records[i + 1].created - records[i].created).count();
        if (step >= shown_step) result.steps.emplace_back(step, message);
    }
    return result;
}

}  // namespace

// libsolv's own way from the packed repository and the rpm database to the decisions.
struct LibsolvRun {
    double convert = 0;
    double solve = 0;
    std::string transaction;
    double total() const { return convert + solve; }
};

LibsolvRun run_libsolv(const fs::path& world, const fs::path& work) {
    LibsolvRun run;
    const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
    run.convert = seconds([&] {
        vorn::testkit::shell("repo2solv -F -o " + quoted(work / "dest.solv") + " " +
                             quoted(world / "dest-repo"));
        vorn::testkit::shell("rpmdb2solv -r " + quoted(work / "root") + " -o " +
                             quoted(work / "system.solv"));
    });
    run.solve = seconds([&] {
        run.transaction = vorn::testkit::shell("testsolv -r " + quoted(work / "solv-dup-allow.t"));
    });
    return run;
}

// rpmdb2solv reads <root>/var/lib/rpm; the testcase names the solv files beside it. The
// first system line makes the pool an rpm one before the repositories are read.
void prepare_libsolv(const fs::path& world, const fs::path& work) {
    fs::create_directories(work / "root/var/lib");
    fs::create_directory_symlink(world / "src-rpmdb", work / "root/var/lib/rpm");
    vorn::testkit::write_file(work / "solv-dup-allow.t",
                              "system x86_64 rpm\n"
                              "repo system 0 solv system.solv\n"
                              "repo dest 99 solv dest.solv\n"
                              "system x86_64 rpm system\n"
                              "job distupgrade all packages\n"
                              "solverflags allowuninstall\n");
}

std::size_t line_count(const std::string& text) {
    return vorn::runtime::split(vorn::runtime::strip(text), "\n").size();
}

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
    vorn::testkit::TempDir work;
    vorn::testkit::shell("'" + solver_testcase.string() + "' '" + (world / "src-rpmdb").string() +
                         "' '" + (world / "dest-repo").string() + "' '" + work.str() + "'");

    prepare_libsolv(world, work.path());

    // The machine may be shared: each side runs several times and its fastest run counts.
    constexpr int kRuns = 3;
    AuditRun audit_best;
    LibsolvRun libsolv_best;
    double testcase_time = 0;
    std::string testcase_transaction;
    for (int run = 0; run < kRuns; ++run) {
        AuditRun audit_run = run_audit(server, collection, options);
        if (run == 0 || audit_run.total < audit_best.total) audit_best = std::move(audit_run);
        LibsolvRun libsolv_run = run_libsolv(world, work.path());
        if (run == 0 || libsolv_run.total() < libsolv_best.total())
            libsolv_best = std::move(libsolv_run);
        const double solved = seconds([&] {
            testcase_transaction =
                vorn::testkit::shell("testsolv -r '" + (work / "dup-allow.t").string() + "'");
        });
        if (run == 0 || solved < testcase_time) testcase_time = solved;
    }

    std::printf("installed packages: %zu, destination packages: %zu\n", collection.records.size(),
                options["dest"].size());
    std::printf("PkgAudit.run(): %.2f s, %zu destination packages planned (fastest of %d)\n",
                audit_best.total, audit_best.planned, kRuns);
    std::printf("  of which the metadata fetch (download, digest check, unpacking): %.2f s\n",
                audit_best.fetch);
    // Where the audit's time goes: from each log line to the next.
    for (const auto& [step, message] : audit_best.steps)
        std::printf("  %6.2f s after: %.70s\n", step, message.c_str());
    std::printf(
        "libsolv from the packed repository and the rpm database: %.2f s, %zu decisions\n"
        "  of which repo2solv -F and rpmdb2solv: %.2f s, testsolv: %.2f s\n",
        libsolv_best.total(), line_count(libsolv_best.transaction), libsolv_best.convert,
        libsolv_best.solve);
    std::printf("testsolv alone on the prepared testcase: %.2f s, %zu decisions\n", testcase_time,
                line_count(testcase_transaction));
    std::printf("ratio audit / libsolv convert and solve: %.2f (goal: at most 2)\n",
                audit_best.total / libsolv_best.total());
    std::printf("ratio audit / testsolv alone on the prepared testcase: %.2f\n",
                audit_best.total / testcase_time);
    std::printf("ratio audit without the metadata fetch / testsolv alone: %.2f\n",
                (audit_best.total - audit_best.fetch) / testcase_time);
    return 0;
}
