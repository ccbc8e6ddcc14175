// The user's reserve and business lists: package entries become installed package
// names, path entries become reserved paths.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

// Splits the comma list. Entries containing '/' become reserved paths; other entries are resolved
// to source package names, and unresolved ones are only warned about. Blank input returns empty
// before any path is reserved. Repeated names are returned once.
std::vector<std::string> PkgAudit::_process_input_software_names(
    const std::string& input_packages) {
    NameSet names;
    const std::string stripped = runtime::strip(input_packages);
    if (stripped.empty()) return {};
    for (const auto& piece : runtime::split(stripped, ",")) {
        const std::string entry = runtime::strip(piece);
        if (entry.empty()) continue;
        if (entry.find('/') != std::string::npos) {
            src_reserved_path.add(entry);
            continue;
        }
        const std::string name = _get_package_name_from_input(entry);
        if (!name.empty()) {
            names.add(name);
        } else {
            LOG.warning("can not find software " + entry + " in source packages");
        }
    }
    return names.items();
}

// Returns the key of the first source package whose key or Name, Name-Version,
// Name-Version-Release, Name-Epoch:Version or Name-Epoch:Version-Release equals the input. For
// example, Name bash, Version 5.1, Release 2 and no Epoch give bash, bash-5.1, bash-5.1-2,
// bash-0:5.1 and bash-0:5.1-2. The result is "" when nothing matches.
std::string PkgAudit::_get_package_name_from_input(std::string input_name) const {
    // A missing or null field gives the fallback; a non-string value is compared as its JSON text.
    auto info_text = [](const Json& info, const char* key, const std::string& fallback) {
        const auto it = info.find(key);
        if (it == info.end() || it->is_null()) return fallback;
        return it->is_string() ? it->get<std::string>() : it->dump();
    };
    for (const auto& [name, record] : src_collect_results()) {
        const Json& info = record.pkg_info();
        const std::string short_name = info_text(info, "Name", "");
        const std::string version = info_text(info, "Version", "");
        const std::string release = info_text(info, "Release", "");
        // A missing Epoch defaults to "0", so the epoch forms still carry "0:".
        const std::string epoch = info_text(info, "Epoch", "0");
        const std::string candidates[] = {
            name,
            short_name,
            short_name + "-" + version,
            short_name + "-" + version + "-" + release,
            short_name + "-" + epoch + ":" + version,
            short_name + "-" + epoch + ":" + version + "-" + release,
        };
        // The suffix removal is applied once per package examined, each time to the
        // previous result, as users' inputs have always been matched.
        input_name = utils::remove_rpm_after_package_name(input_name);
        // The input is taken by value, so the repeated suffix removal never reaches the caller's
        // string.
        for (const auto& candidate : candidates)
            if (input_name == candidate) return name;
    }
    return "";
}

}  // namespace vorn::pkg_audit
