// The destination packages the check result asks to download.
#include <filesystem>
#include <unordered_set>

#include "vorn/migration_audit/migration_bundle_fetcher/migration_bundle_fetcher.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::migration_bundle_fetcher {

using logs::LOG;
using runtime::Json;

namespace {

// The package file names under the three keys of the plan, in the order they appear.
std::vector<std::string> package_names_of(const Json& document) {
    // A top-level array or scalar is rejected before any key is read. Each of the three keys is
    // optional, and an absent one adds nothing.
    if (!document.is_object()) throw runtime::TypeError("check result is not a JSON object");
    std::vector<std::string> names;
    if (document.contains("dest_extra_install_pkg")) {
        for (const auto& name : document.at("dest_extra_install_pkg"))
            names.push_back(name.get<std::string>());
    }
    if (document.contains("src_to_dest_pkg")) {
        for (const auto& entry : document.at("src_to_dest_pkg")) {
            if (!entry.is_object())
                throw runtime::TypeError("src_to_dest_pkg entry is not an object");
            if (!entry.contains("dest_pkg")) continue;
            // An entry without "dest_pkg" is skipped rather than treated as an error. Its names
            // are appended in array order, and each must be a JSON string for get<std::string> to
            // succeed.
            for (const auto& name : entry.at("dest_pkg")) names.push_back(name.get<std::string>());
        }
    }
    if (document.contains("dest_low_version_pkg")) {
        for (const auto& entry : document.at("dest_low_version_pkg")) {
            if (entry.empty()) throw runtime::ValueError("dest_low_version_pkg entry is empty");
            // Each entry is itself an array, and only its last element is the package name: an
            // entry [x, y, z] contributes z. An empty array has no last element, hence the
            // ValueError above.
            names.push_back(entry.back().get<std::string>());
        }
    }
    return names;
}

}  // namespace

std::vector<std::string> MigrationBundleFetcher::_get_download_pkg_list() const {
    LOG.info("start to get download pkg list");
    // A missing check result is logged and yields an empty list rather than an exception.
    if (!std::filesystem::exists(check_result_path_)) {
        LOG.error(check_result_path_ + " is not exists");
        return {};
    }
    const Json document = utils::load_json_file(check_result_path_);
    const std::vector<std::string> names =
        utils::read_json_content(check_result_path_, [&] { return package_names_of(document); });
    // First appearance order: any order would do, this one is reproducible.
    std::unordered_set<std::string> seen;
    std::vector<std::string> distinct;
    for (auto& name : names) {
        // insert reports true only the first time a name is seen, so duplicates across the three
        // keys keep their first position: [a, b, a, c] becomes [a, b, c].
        if (seen.insert(name).second) distinct.push_back(std::move(name));
    }
    return distinct;
}

}  // namespace vorn::migration_bundle_fetcher
