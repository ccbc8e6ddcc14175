/*
 * Rates one dependency of analysed software and writes it as a report map. The constructor moves
 * the named options in. generate_dict first calls get_conclusion, which tests its cases in a fixed
 * order: a reserved target, then a missing package, then C or Java interface findings, then the
 * name and version that parse_name gives. A level of abi_diff or lower replaces the conclusion
 * text with that level's text from conclusion_msg.
 */
#include "vorn/migration_audit/datastruct/nested_reliant_record.hpp"

#include <vector>

#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::nested_reliant_record {

namespace {
constexpr std::string_view kExternalInterface = "elf_external_interface";

// Returns the text up to the first marker, or all of it when the marker is absent.
std::string_view before(std::string_view text, std::string_view marker) {
    return text.substr(0, text.find(marker));
}
}  // namespace

const std::map<int, std::string> NestedReliantRecord::conclusion_msg = {
    {missing, "missing"},
    {abi_diff, "check needed"},
    {pkg_name_change, "name changed"},
    {pkg_version_change, "version changed"},
    {no_diff, "version unchange"},
};

NestedReliantRecord::NestedReliantRecord(Options options)
    : name(std::move(options.name)),
      dep_type(std::move(options.dep_type)),
      dep_from(std::move(options.dep_from)),
      target_package(std::move(options.target_package)),
      src_package(std::move(options.src_package)),
      path(std::move(options.path)) {}

bool NestedReliantRecord::_check_c_interface() const {
    for (const Json& entry : c_interface) {
        // Any entry whose first element is not the external-interface kind counts, so an empty
        // list gives false.
        if (entry.at(0) != kExternalInterface) return true;
    }
    return false;
}

std::pair<std::string, std::string> NestedReliantRecord::parse_name(std::string_view package_name) {
    // ".kz" is the destination distribution's tag, ".el" the source one's.
    const std::string_view untagged = before(before(package_name, ".kz"), ".el");
    const std::vector<std::string> parts = runtime::split(untagged, "-");
    // Example: "foo-1" splits into two parts, so the result is ("foo-1", "") with no version.
    if (parts.size() < 3) return {std::string(untagged), ""};
    const std::vector<std::string> name_parts(parts.begin(), parts.end() - 2);
    return {runtime::join(name_parts, "-"), parts[parts.size() - 2]};
}

void NestedReliantRecord::get_conclusion() {
    if (target_package == configs::RESERVED) {
        // The reserved marker is tested first, so it wins even when src_package is empty.
        conclusion_level = no_diff;
    } else if (target_package.empty() || src_package.empty()) {
        conclusion_level = missing;
    } else if (_check_c_interface() || !java_interface.empty()) {
        conclusion_level = abi_diff;
    } else {
        const auto [src_name, src_version] = parse_name(src_package);
        const auto [target_name, target_version] = parse_name(target_package);
        // When both name and version match, no branch runs and the level keeps its previous value:
        // no_diff unless an earlier call or a caller set another.
        if (src_name != target_name) {
            conclusion_level = pkg_name_change;
        } else if (src_version != target_version) {
            conclusion_level = pkg_version_change;
        }
    }
}

Json NestedReliantRecord::generate_dict() {
    get_conclusion();
    // Levels 3 to 5 keep the current conclusion text, which is either the default or one a caller
    // set.
    if (conclusion_level <= abi_diff) conclusion = conclusion_msg.at(conclusion_level);
    Json report = Json::object();
    report["name"] = name;
    report["type"] = dep_type;
    report["from"] = dep_from;
    report["C/C++"] = c_interface;
    report["conclusion"] = conclusion;
    return report;
}

}  // namespace vorn::nested_reliant_record
