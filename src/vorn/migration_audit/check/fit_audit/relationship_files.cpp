// The copies of the user's relationship files, with every package that the check judged
// carrying its verdict in is_uncompatible.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "vorn/migration_audit/check/fit_audit.hpp"
#include "vorn/migration_audit/component/command/user_home.hpp"
#include "vorn/migration_audit/datastruct/pkg_kinship.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/passwd_file.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::fit_audit {

namespace fs = std::filesystem;
using logs::LOG;

namespace {

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    return runtime::home_of_uid(::geteuid()).value_or("~");
}

// "~/x" from the user's home, "~name/x" from that user's; an unknown user's stays as written.
std::string expand_user(const std::string& path) {
    if (!path.starts_with("~")) return path;
    const std::size_t end = std::min(path.find('/'), path.size());
    if (end == 1) return home_directory() + path.substr(1);
    const auto home = command::home_of_user(path.substr(1, end - 1));
    return home ? *home + path.substr(end) : path;
}

// Absolute, with links followed as far as the path exists and "." and ".." gone. A path
// that cannot be resolved (a link loop, a folder that may not be searched) stays absolute
// as written, and the caller finds nothing there.
std::string resolved_path(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(expand_user(path), error);
    if (error) return path;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : resolved).string();
}

bool matches_json_glob(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.starts_with(".") && name.ends_with(".json");
}

// The "*.json" entries directly inside folder, in listing order; nullopt when the folder
// cannot be listed.
std::optional<std::vector<std::string>> json_entries(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator item(folder, error);
    std::vector<std::string> files;
    for (; !error && item != fs::directory_iterator(); item.increment(error)) {
        if (matches_json_glob(item->path())) files.push_back(item->path().string());
    }
    if (error) return std::nullopt;
    return files;
}

}  // namespace

std::vector<std::string> FitAudit::_parse_relationship_files() const {
    LOG.info("Input relationship results: %s", relationship_files);
    std::vector<std::string> files;
    for (const std::string& piece : runtime::split(runtime::strip(relationship_files), ",")) {
        const std::string entry = runtime::strip(piece);
        if (entry.empty()) continue;
        const std::string path = resolved_path(entry);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) {
            LOG.warning("file %s not exists", path);
        } else if (fs::is_regular_file(status)) {
            if (path.ends_with(".json")) files.push_back(path);
        } else if (fs::is_directory(status)) {
            // A folder that cannot be read holds nothing that can be taken.
            const auto entries = json_entries(path);
            if (!entries)
                LOG.warning("file %s not exists", path);
            else
                files.insert(files.end(), entries->begin(), entries->end());
        } else {
            LOG.warning("UNKNOWN file type: %s", path);
        }
    }
    return files;
}

void FitAudit::_write_relationship(const VerdictMap& software_uncompatible) const {
    const std::vector<std::string> files = _parse_relationship_files();
    if (files.empty()) return;
    const std::string output_dir = runtime::path_join(output_path, "software_relation");
    if (!fs::exists(output_dir)) runtime::makedirs(output_dir, configs::DIR_MODE, true);
    for (const std::string& file : files) {
        pkg_kinship::RelationshipMap relationship = pkg_kinship::PkgKinship::load(file);
        for (const auto& [package_name, uncompatible] : software_uncompatible) {
            if (auto* entry = relationship.find(package_name)) {
                entry->set_is_uncompatible(uncompatible);
            }
        }
        // The copy bears the file's own name unless the writer could not create it.
        const std::string output_file = runtime::path_join(
            output_dir, utils::writable_file_name(fs::path(file).stem().string(), ".json"));
        utils::save_data_to_json_file(output_file, pkg_kinship::to_json(relationship));
        LOG.info("The relationship results for %s are changed to: %s", file, output_file);
    }
}

}  // namespace vorn::fit_audit
