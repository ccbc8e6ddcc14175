#pragma once
// The upgrade check's entry operation: obtains the source system's data (a collection run
// now, or an offline collection archive), tags the log file with the collection's run
// identifier, picks the source distribution whose knowledge base the checks use and runs
// the checks that the collection kinds ask for.
#include <optional>
#include <string>
#include <vector>

#include "vorn/migration_audit/datastruct/dev_fit_record.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

namespace vorn::migration_audit {

using dev_fit_record::HardwareConfigData;
using harvest_kind_record::HarvestKindRecord;
using pkg_harvest_record::PkgHarvestMap;

// The launcher's named options; one left out is "".
struct MigrationAuditOptions {
    std::string repo_sources;
    std::string reserved_packages;
    std::string business_packages;
    std::string other_os_data;
    std::string target_os_name;
    std::string relationship;
    std::string os_name;
};

class MigrationAudit {
  public:
    explicit MigrationAudit(MigrationAuditOptions options = {});

    // The whole upgrade check. A knowledge base without the databases of the run's
    // distributions is logged and the checks go on; errors reach the caller, among them
    // the business-software check's stop at the first knowledge-base file it lacks.
    void run();

    void _load_src_collect_results();
    void _load_other_os_data();

    std::string repo_sources;
    std::string reserved_packages;
    std::string business_packages;
    std::string other_os_data;
    // The package collection. A hardware result is kept apart in src_hardware_results:
    // the package checks must never read a hardware record as a package map.
    PkgHarvestMap src_collect_results;
    std::optional<HarvestKindRecord> src_base_info;
    std::string target_os_name;
    std::string relationship_files;
    std::string os_name;
    std::optional<HardwareConfigData> src_hardware_results;

    // What a run decided, for its caller's report.
    std::vector<std::string> src_os_name_candidates;
    // The candidate whose knowledge base configured the run; none when no candidate had one.
    std::optional<std::string> src_os_name_used;
    // When no candidate had one: which database the knowledge base lacks, with the
    // distributions it holds, and how to name one of them ("" otherwise).
    std::string knowledge_base_gap;
    std::string knowledge_base_advice;
    // The live collection's archive ("" on the offline path) and the unpack directory of
    // an offline archive ("" on the live path).
    std::string collect_archive_path;
    std::string unpack_dir;
    // The checks that ran, in order, by collection kind, and those of them whose result
    // record says they failed.
    std::vector<std::string> checks_run;
    std::vector<std::string> failed_checks;

    // The outside programs this run will start, from its options: the collection or the
    // unpacking of the archive, and the metadata fetch when repository sources are given.
    std::vector<std::string> programs_needed() const;

    // Whether a check that reads the knowledge base ran while it lacked the databases of
    // the run's distributions (the hardware check does not read it).
    bool checks_missed_knowledge_base() const;

    // The audit output and debug directories.
    static std::string output_dir();
    static std::string debug_dir();
    // Removes what runs killed outright (SIGKILL, the out-of-memory killer) left behind:
    // their temporary folders with the archives unpacked there, their owner-query marker
    // folders, and the destination metadata of their unfinished fetches. What belongs to
    // a run still going stays. Called once at the start of a run; never fails.
    static void remove_leftovers() noexcept;
    // The result files and folders this run's checks left, those that exist.
    std::vector<std::string> result_paths() const;

  private:
    void _configure_src_os();
    void _describe_knowledge_base_gap(const std::string& arch);
    void _run_checks();
    void _apply_output_modes() const;
};

// The first entry named `name` in a depth-first walk below root, root included: a
// directory's own entries come before its sub-directories, sub-directories are visited
// in the order the file system lists them, links to directories are not followed and
// unreadable directories are skipped. "" when there is none.
std::string find_first_below(const std::string& root, const std::string& name);

// A leading "~" or "~user" expanded to that home directory, then made absolute with
// every symbolic link resolved (the path need not exist).
std::string resolve_user_path(const std::string& path);

}  // namespace vorn::migration_audit
