// The facade's difference lookups: shared-library, JDK and Java library differences
// between the run's distributions, and the packages that ship a Java package.
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_data_operate/binpkg_jvmarc_bundle_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/javakit_delta_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/jvm_delta_record_access.hpp"
#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"
#include "vorn/migration_audit/database/db_handler/host_store_broker/distribution_choice.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::host_store_broker {

using binface_delta_access::BinfaceDeltaAccess;
using binpkg_jvmarc_bundle_record_access::RpmJarPackageDataOp;
using detail::checked;
using detail::choose_side;
using detail::Side;
using javakit_delta_record_access::JdkDiffDataOp;
using jvm_delta_record_access::JavaDiffDataOp;
using shared_trait::shared_trait;

// Reads the data for the version pair through get_all_jdk_diff_data, then matches it against the
// interface; the result puts the flag first, reversing find_jdk_diff's order.
std::pair<bool, std::vector<std::string>> HostStoreBroker::search_jdk_diff(
    const JdkInterface& jdk_interface, const std::string& src_jdk_version,
    const std::string& target_jdk_version) const {
    // Versions "8" and "11" give the key "jdk8_to_jdk11".
    const std::string key = "jdk" + src_jdk_version + "_to_jdk" + target_jdk_version;
    const auto& all_diff_data =
        JdkDiffDataOp::get_all_jdk_diff_data(checked(jdk_api_data_path), key);
    auto [jdk_diff_data, is_interface_defected] =
        JdkDiffDataOp::find_jdk_diff(jdk_interface, all_diff_data);
    return {is_interface_defected, std::move(jdk_diff_data)};
}

// An unsupported os_name returns (false, empty) before any path is checked; otherwise each
// jar-package entry whose trie holds the dotted package adds its rpm_name, in the entries' order.
std::pair<bool, std::vector<std::string>> HostStoreBroker::search_software_by_package(
    const std::string& package, const std::string& os_name) const {
    const std::string key = "rpmJarInterface/" + shared_trait.os_arch;
    const auto side = choose_side(os_name);
    if (!side) return {false, {}};
    const std::string& db_path =
        checked(*side == Side::Source ? src_os_json_path : target_os_json_path);
    std::vector<std::string> software_list;
    for (const auto& entry : RpmJarPackageDataOp::get_all_jar_package_data(db_path, key)) {
        if (entry.package_trie.search(package)) software_list.push_back(entry.rpm_name);
    }
    const bool found = !software_list.empty();
    return {found, std::move(software_list)};
}

std::pair<bool, runtime::Json> HostStoreBroker::search_java_diff(
    const std::string& src_software, const std::string& target_software) const {
    runtime::Json java_diff_list = runtime::Json::array();
    // Both names are cut to the part before their last two "-" fields, so
    // "foo-bar-1.0-1.noarch.rpm" and "foo-bar-2.0-3.noarch.rpm" both give "foo-bar" and pass;
    // differing names log a warning and return (false, []).
    const std::string src_rpm_name = JavaDiffDataOp::get_rpm_name(src_software);
    const std::string target_rpm_name = JavaDiffDataOp::get_rpm_name(target_software);
    if (src_rpm_name != target_rpm_name) {
        logs::LOG.warning(src_software + " and " + target_software + " are not the same package");
        return {false, std::move(java_diff_list)};
    }
    // All four paths go through checked first, so a facade whose check() has not run throws here
    // before any query.
    const std::map<std::string, std::string> db_parameter{
        {"src_primary_db_path", checked(src_os_primary_path)},
        {"target_primary_db_path", checked(target_os_primary_path)},
        {"src_filelists_db_path", checked(src_os_filelists_path)},
        {"target_filelists_db_path", checked(target_os_filelists_path)},
    };
    const auto common_jars =
        JavaDiffDataOp::get_common_jars(src_software, target_software, db_parameter);
    // The key names the architecture, e.g. "jars_interface_changes/x86_64"; the value is read once
    // per file and key for the process.
    const std::string key = "jars_interface_changes/" + shared_trait.os_arch;
    const auto& all_diff_data =
        JavaDiffDataOp::get_all_java_diff_data(checked(double_os_json_path), key);
    // common_jars is a std::set, so entries come out sorted by jar name; a jar without findings is
    // left out.
    for (const auto& jar_name : common_jars) {
        auto jar_diff_data = JavaDiffDataOp::find_java_diff(jar_name, all_diff_data);
        if (jar_diff_data.empty()) continue;
        runtime::Json entry = runtime::Json::object();
        entry["jar_name"] = jar_name;
        // src_rpm_name equals the destination's name, as tested above.
        entry["rpm_name"] = src_rpm_name;
        entry["changes"] = std::move(jar_diff_data);
        java_diff_list.push_back(std::move(entry));
    }
    const bool found = !java_diff_list.empty();
    return {found, std::move(java_diff_list)};
}

// Needs the three paths of the pair directory; checked throws when check() has not run.
std::pair<bool, AbiDiffInfo> HostStoreBroker::search_abi_diff(const std::string& so_name) const {
    auto [ret, result] = BinfaceDeltaAccess::search_abi_diff_info(
        so_name, checked(double_os_src_path), checked(double_os_target_path),
        checked(double_os_src_target_path));
    return {ret, std::move(result)};
}

}  // namespace vorn::host_store_broker
