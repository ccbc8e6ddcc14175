// The installed-package collection over a private database of 1,500 real packages, end to
// end (archive loaded back), against the batched rpm queries it cannot avoid, run alone:
// wall times, their ratio (goal: at most 1.5), and the number of programs each started;
// then the memory of reading the archive's collection result against its size.
//
// Run it inside tests/sandbox: the collection writes below /opt.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/reading_memory.hpp"
#include "migration_audit/collect/bulk_world.hpp"
#include "migration_audit/collect/collect_testing.hpp"
#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"
#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vorn::command::Command;

constexpr int kPackages = 1500;
constexpr std::size_t kSlice = 200;

// The queries of the collection that no implementation can skip: the package list and
// the five per-package queries, 200 packages a run.
void batched_queries_alone() {
    std::vector<std::string> names =
        vorn::runtime::split(vorn::runtime::strip(Command::run_single_cmd({"rpm", "-qa"})), "\n");
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"-qi"}, {"-ql"}, {"-q", "--provides"}, {"-qR"}, {"-q", "--conflicts"}}) {
        for (std::size_t i = 0; i < names.size(); i += kSlice) {
            std::vector<std::string> argv = {"rpm", "--qf", "######%{name}\n"};
            argv.insert(argv.end(), options.begin(), options.end());
            argv.insert(argv.end(), names.begin() + i,
                        names.begin() + std::min(names.size(), i + kSlice));
            Command::run_single_cmd(argv);
        }
    }
}

template <typename Work>
double seconds(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Programs started while work runs, counted by logging wrappers put first on PATH.
template <typename Work>
std::size_t programs_started(Work work) {
    vorn::collect_testing::FakePrograms wrappers;
    const std::string log = wrappers.log_path();
    for (const std::string name :
         {"rpm", "yum", "tar", "arch", "grep", "file", "readelf", "ldconfig", "find"}) {
        const std::string real =
            vorn::runtime::strip(vorn::testkit::shell("command -v " + name + " || true"));
        wrappers.add(name,
                     "echo " + name + " >> " + log + "\n" +
                         (real.empty() ? std::string("exit 1\n") : "exec " + real + " \"$@\"\n"));
    }
    work();
    return vorn::runtime::split(vorn::runtime::strip(vorn::testkit::read_file(log)), "\n").size();
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; vorn::bench::is_reading_child(argc, argv, status)) return status;
    vorn::testkit::TempDir dir;
    vorn::testkit::PrivateRpmDb db;
    std::cout << "building and installing " << kPackages << " packages ..." << std::endl;
    vorn::collect_testing::install_bulk(dir.path(), db, kPackages);

    std::string archive;
    std::string task;
    std::size_t collected = 0;
    const double collect_time = seconds([&] {
        vorn::migration_audit_harvest::MigrationAuditHarvest harvest;
        harvest.collect();
        archive = harvest.archive_path();
        task = harvest.task_name();
        collected = harvest.get_pkg_harvest_result().size();
    });
    const double queries_time = seconds(batched_queries_alone);

    vorn::testkit::TempDir unpacked;
    vorn::testkit::shell("tar -xzf '" + archive + "' -C '" + unpacked.str() + "'");
    const auto loaded = vorn::pkg_harvest_record::PkgHarvestRecord::load(
        (unpacked / task / "pkg_harvest_result.json").string());

    const std::size_t collect_programs =
        programs_started([] { vorn::migration_audit_harvest::MigrationAuditHarvest().collect(); });
    const std::size_t query_programs = programs_started(batched_queries_alone);

    std::printf("packages collected: %zu, loaded back from the archive: %zu\n", collected,
                loaded.size());
    std::printf("collection: %.2f s, %zu programs started\n", collect_time, collect_programs);
    std::printf("batched rpm queries alone: %.2f s, %zu programs started\n", queries_time,
                query_programs);
    std::printf("ratio collection / batched queries: %.2f (goal: at most 1.5)\n",
                collect_time / queries_time);
    std::fflush(stdout);
    vorn::bench::print_reading_memory((unpacked / task / "pkg_harvest_result.json").string());
    return loaded.size() == static_cast<std::size_t>(kPackages) ? 0 : 1;
}
