#pragma once
// The knowledge-base query facade: derives the eleven knowledge-base file paths from the
// run's source and destination distributions and architecture, verifies that they exist,
// and answers the checks' package and difference questions as (found, value) pairs.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/database/db_data_operate/binface_delta_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/pkg_record_access.hpp"
#include "vorn/migration_audit/database/db_model/jdk_interface.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::host_store_broker {

using binface_delta_access::AbiDiffInfo;
using db_model::jdk_interface::JdkInterface;
using pkg_record_access::CandidateRecord;

// (found, package file name); (false, "") when nothing was found.
using PackageAnswer = std::pair<bool, std::string>;

class HostStoreBroker {
  public:
    // Every path absent until check() runs.
    HostStoreBroker() = default;

    // The provider of a name as dependencies name it (a shared library's file name), from
    // the run-wide primary database of that distribution; works without check().
    static PackageAnswer search_software_by_file(const std::string& file_name,
                                                 const std::string& os_name);
    // With an operator: every provides row of the name with its version fields. Without:
    // one record naming the best provider (or, for a path, the owner of the path), found
    // or not. Any distribution of the knowledge base can be asked; works without check().
    static std::pair<bool, std::vector<CandidateRecord>> search_software_by_require(
        const std::string& require_name, const std::string& symbol, const std::string& os_name);
    // (interface removed, distinct difference texts) between two JDK versions.
    std::pair<bool, std::vector<std::string>> search_jdk_diff(
        const JdkInterface& jdk_interface, const std::string& src_jdk_version,
        const std::string& target_jdk_version) const;
    // The RPM packages of one distribution whose jars contain the dotted Java package.
    std::pair<bool, std::vector<std::string>> search_software_by_package(
        const std::string& package, const std::string& os_name) const;
    // [{"jar_name", "rpm_name", "changes"}] for the jars that both builds of one package
    // ship and that changed.
    std::pair<bool, runtime::Json> search_java_diff(const std::string& src_software,
                                                    const std::string& target_software) const;
    PackageAnswer search_software_by_cmd(const std::string& cmd, const std::string& os_name) const;
    PackageAnswer search_software_by_python_version(const std::string& python_version,
                                                    const std::string& os_name) const;
    PackageAnswer search_software_by_python_module(const std::string& module,
                                                   const std::string& os_name) const;
    // The shared library's differences between the run's two distributions.
    std::pair<bool, AbiDiffInfo> search_abi_diff(const std::string& so_name) const;
    PackageAnswer search_software_by_shortname(const std::string& shortname,
                                               const std::string& os_name) const;

    // Recomputes the eleven paths, then raises BaseCustomException "<path> is not exist"
    // for the first of them (in the order of the fields below) that does not exist.
    void check();
    // Releases the cached database engines of the seven SQLite paths.
    void close();
    void _set_db_path();

    std::optional<std::string> src_os_json_path;
    std::optional<std::string> target_os_json_path;
    std::optional<std::string> double_os_json_path;
    std::optional<std::string> src_os_filelists_path;
    std::optional<std::string> src_os_primary_path;
    std::optional<std::string> target_os_filelists_path;
    std::optional<std::string> target_os_primary_path;
    std::optional<std::string> double_os_src_path;
    std::optional<std::string> double_os_target_path;
    std::optional<std::string> double_os_src_target_path;
    std::optional<std::string> jdk_api_data_path;
};

}  // namespace vorn::host_store_broker
