#pragma once
// The post-upgrade integrity check: compares the packages installed now with the plan of
// the upgrade check and writes integrity_check_result-<job_id>.json.
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::migration_soundness_audit {

// One compared package: its source name, the planned name and the installed name ("" for
// none), and whether plan and system agree.
struct CompareItem {
    CompareItem(const std::string& ori_pkg_name, const std::string& check_upgrade_pkg_name,
                const std::string& system_upgrade_pkg_name, bool conclusion = true);
    std::string original;
    std::string check_upgrade;
    std::string system_upgrade;
    bool conclusion;
    runtime::Json to_json() const;
};

struct Compare {
    std::vector<CompareItem> reserved;
    std::vector<CompareItem> upgrade;
    std::vector<CompareItem> delete_;  // "delete" in the result file
    std::vector<CompareItem> extra;
    runtime::Json to_json() const;
};

struct Summary {
    long reserved_diff_num = 0;
    long upgrade_diff_num = 0;
    long delete_diff_num = 0;
    long extra_diff_num = 0;
    long ori_pkg_num = 0;
    long check_upgrade_pkg_num = 0;
    long system_upgrade_pkg_num = 0;
    std::string job_id;
    runtime::Json to_json() const;
};

class IntegrityCheckResult {
  public:
    void add_reserved_item(const std::string& ori_pkg_name, bool conclusion);
    void add_upgrade_item(const std::string& ori_pkg_name,
                          const std::string& check_upgrade_pkg_name,
                          const std::string& system_upgrade_pkg_name, bool conclusion);
    void add_delete_item(const std::string& ori_pkg_name, const std::string& check_upgrade_pkg_name,
                         const std::string& system_upgrade_pkg_name, bool conclusion);
    void add_extra_item(const std::string& ori_pkg_name, const std::string& check_upgrade_pkg_name,
                        const std::string& system_upgrade_pkg_name, bool conclusion);
    // Sets job_id and counts the distinct non-empty names of each role over all lists.
    void write_summary(const std::string& job_id);

    Summary summary;
    Compare compare;
    runtime::Json to_json() const;
};

// A package's full name without its last two "-" parts (version and release.arch):
// bash-4.2.46-34.el7.x86_64 -> bash; "" for names of fewer than three parts.
std::string short_name(const std::string& full_name);

class MigrationSoundnessAudit {
  public:
    explicit MigrationSoundnessAudit(std::string check_result_path);

    void run();

    void _init_parameter();
    void _init_ori_and_check_result();
    void _init_upgrade_result();
    void _check_reserved_pkg();
    void _check_upgrade_pkg();
    void _check_extract_pkg();
    void _check_delete_pkg();
    void _check_unprocessed_pkg();
    void _save_result();

    // Path of the result file written by the last run.
    const std::string& result_path() const { return result_path_; }

    std::string check_result_path;
    runtime::Json check_result = runtime::Json::object();
    std::map<std::string, std::string> original_system_package_map;
    std::vector<std::string> original;
    std::map<std::string, std::string> system_upgrade_package_map;
    std::vector<std::string> system_upgrade;
    std::vector<std::string> processed_system_upgrade;
    std::vector<std::string> processed_original;
    std::string job_id;
    IntegrityCheckResult integrity_check_result;
    // In the order first listed; each name once.
    std::vector<std::string> delete_packages;

  private:
    bool installed(const std::string& name) const { return installed_.count(name) > 0; }
    void mark_original(const std::string& name);
    void mark_system(const std::string& name);
    std::vector<std::string> list_of(const std::string& key) const;

    std::unordered_set<std::string> installed_;
    std::unordered_set<std::string> processed_original_set_;
    std::unordered_set<std::string> processed_system_set_;
    std::string result_path_;
};

}  // namespace vorn::migration_soundness_audit
