// The integrity check's comparisons on plans of several sizes: n packages kept, n
// upgraded, n removed before the upgrade, n after it (a tenth of them on both lists) and
// n extra, against 3n installed packages. Prints the time per entry at each size and its
// growth against the smallest; a ratio near 1 means each entry costs the same however
// long the lists are, a search through a list shows a ratio near the ratio of the sizes.
//
// The installed packages are given to the check directly, so that the numbers are its
// own and not rpm's, and nothing is written: runs anywhere, outside the sandbox too.
// Usage: bench_integrity_check [entries ...]   (default 10000 20000 40000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vorn/migration_audit/check/migration_soundness_audit.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace {

namespace fs = std::filesystem;
using vorn::migration_soundness_audit::MigrationSoundnessAudit;
using vorn::runtime::Json;

std::string package(const std::string& kind, std::size_t i, const std::string& version) {
    return kind + std::to_string(i) + "-" + version + "-1.el7.x86_64";
}

Json plan_of(std::size_t entries) {
    Json plan = {{"summary", {{"job_id", "0b0f6c2e-2f5a-11ee-9c1a-0242ac120002"}}}};
    Json reserved = Json::array(), pre = Json::array(), post = Json::array(),
         upgrades = Json::array(), extra = Json::array();
    for (std::size_t i = 0; i < entries; ++i) {
        reserved.push_back(package("keep", i, "1.0"));
        pre.push_back(package("early", i, "1.0"));
        post.push_back(package(i % 10 ? "late" : "early", i, "1.0"));
        upgrades.push_back({{"src_pkg", package("up", i, "1.0")},
                            {"dest_pkg", {package("up", i, "2.0") + ".rpm"}}});
        extra.push_back(package("extra", i, "1.0") + ".rpm");
    }
    plan["src_reserve_pkg"] = reserved;
    plan["src_pre_delete_pkg"] = pre;
    plan["src_post_delete_pkg"] = post;
    plan["src_to_dest_pkg"] = upgrades;
    plan["dest_extra_install_pkg"] = extra;
    return plan;
}

struct Run {
    double seconds_per_entry = 0;
    std::size_t digest = 0;  // of the result, in its order
};

Run check(const std::string& plan_path, std::size_t entries) {
    MigrationSoundnessAudit audit(plan_path);
    for (std::size_t i = 0; i < 3 * entries; ++i) {
        const std::string kind = i % 3 == 0 ? "keep" : i % 3 == 1 ? "up" : "stray";
        audit.system_upgrade.push_back(package(kind, i / 3, i % 3 == 1 ? "2.0" : "1.0"));
    }
    const auto start = std::chrono::steady_clock::now();
    audit._init_ori_and_check_result();
    audit._check_reserved_pkg();
    audit._check_upgrade_pkg();
    audit._check_extract_pkg();
    audit._check_delete_pkg();
    audit._check_unprocessed_pkg();
    audit.integrity_check_result.write_summary(audit.job_id);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return {spent.count() / static_cast<double>(entries),
            std::hash<std::string>{}(audit.integrity_check_result.to_json().dump())};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10000, 20000, 40000};
    const fs::path dir =
        fs::temp_directory_path() / ("vorn-bench-integrity-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    double reference = 0;
    for (const std::size_t size : sizes) {
        const std::string path = (dir / ("plan-" + std::to_string(size) + ".json")).string();
        vorn::utils::save_data_to_json_file(path, plan_of(size));
        // The best of three: the machine may be busy with other work.
        Run run = check(path, size);
        for (int again = 0; again < 2; ++again) {
            const Run next = check(path, size);
            if (next.seconds_per_entry < run.seconds_per_entry) run = next;
        }
        if (reference == 0) reference = run.seconds_per_entry;
        std::printf(
            "integrity check: %zu entries per list, %.3f s in all, %.1f us per entry, %.2f times "
            "the "
            "first size's (result digest %016zx)\n",
            size, run.seconds_per_entry * static_cast<double>(size), run.seconds_per_entry * 1e6,
            run.seconds_per_entry / reference, run.digest);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
