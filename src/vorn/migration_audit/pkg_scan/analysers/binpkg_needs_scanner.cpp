/*
 * Turns the requires of one piece of software into NestedReliantRecord entries. Each require is
 * resolved twice, once for the source distribution and once for the destination. The version
 * algebra and parsing methods only forward to the runtime rpm_version functions. The source side
 * is looked up on the running host through rpm queries when the analysis type ends with "True".
 * Every other lookup goes to the local knowledge-base handler, which picks among candidates by
 * comparing their epoch, version and release with the require's relation.
 */
#include "vorn/migration_audit/pkg_scan/analysers/binpkg_needs_scanner.hpp"

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::binpkg_needs_scanner {

namespace {

using command::Command;
using shared_trait::shared_trait;
using store_broker_relay::StoreBrokerRelay;

constexpr std::string_view kBuildRequirePrefix = "rpm_require_spec_";
constexpr std::string_view kHostMarker = "True";
constexpr std::string_view kNoProvider = "no package provides";

// The lines of command output. A last line without its line feed still counts.
std::vector<std::string> output_lines(const std::string& output) {
    std::vector<std::string> lines = runtime::split(output, "\n");
    // Only the last empty piece is dropped, the one a closing line feed leaves. Empty pieces
    // elsewhere stay.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// An empty resolution stays empty, so that the record sees the side as missing.
std::string as_package_file(const std::string& package) {
    return package.empty() ? package : utils::add_rpm_after_package_name(package);
}

}  // namespace

bool BinpkgNeedsScanner::is_owner(std::string_view type) {
    // This compares against "rpm_require", so "rpm_require_spec_x" is owned too, while
    // "build_require" is not.
    return type.starts_with(analyser_type[0]);
}

VersionParts BinpkgNeedsScanner::split_version(std::optional<std::string_view> version) {
    return runtime::split_version(version);
}

PartVerdict BinpkgNeedsScanner::_compare_single_version(std::string_view target_version,
                                                        std::string_view symbol,
                                                        std::string_view src_version) {
    return runtime::compare_single_version(target_version, symbol, src_version);
}

bool BinpkgNeedsScanner::compare_version(const VersionMap& target_version, std::string_view symbol,
                                         const VersionMap& src_version) const {
    return runtime::compare_version(target_version, symbol, src_version);
}

ParsedRequire BinpkgNeedsScanner::parse_require(std::string_view require) const {
    return runtime::parse_require(require);
}

VersionMap BinpkgNeedsScanner::parse_version(std::string_view spec_version) const {
    return runtime::parse_version(spec_version);
}

std::vector<NestedReliantRecord> BinpkgNeedsScanner::analyse(
    std::string_view type, const std::vector<std::string>& requires_,
    std::vector<NestedReliantRecord> result) const {
    // With no requires, result comes back untouched. Otherwise its records follow the new ones.
    if (requires_.empty()) return result;
    // For example, "rpm_require_spec_foo" gives "build_require". Any other type,
    // "rpm_require_True" included, gives "rpm_require".
    std::string dep_type(type.starts_with(kBuildRequirePrefix) ? analyser_type[1]
                                                               : analyser_type[0]);
    std::vector<NestedReliantRecord> records;
    records.reserve(requires_.size() + result.size());
    for (const std::string& require : requires_) {
        // A require mentioning "rpmlib(" anywhere is skipped before stripping, and no record is
        // made for it.
        if (require.find("rpmlib(") != std::string::npos) continue;
        std::string name = runtime::strip(require);
        ParsedRequire parsed = parse_require(name);
        // Both sides are resolved from the same parsed require, so one record pairs the source and
        // destination packages for the same require text.
        std::string src_package = get_software(parsed, type, true);
        std::string target_package = get_software(parsed, type);
        records.emplace_back(NestedReliantRecord::Options{
            .name = std::move(name),
            .dep_type = dep_type,
            .target_package = as_package_file(target_package),
            .src_package = as_package_file(src_package),
        });
    }
    // Records passed in go after the new ones, so when calls are chained, the latest call's
    // requires come first.
    for (auto& record : result) records.push_back(std::move(record));
    return records;
}

std::string BinpkgNeedsScanner::get_software(const ParsedRequire& require, std::string_view type,
                                             bool is_src_os_software) const {
    const std::string& os_name =
        is_src_os_software ? shared_trait.src_os_name : shared_trait.target_os_name;
    // Only the source side ever looks at the host. The destination always comes from the knowledge
    // base, even for "True" types.
    if (type.ends_with(kHostMarker) && is_src_os_software) return get_software_on_host(require);
    return get_software_from_knowledge_base(require, os_name);
}

std::string BinpkgNeedsScanner::get_software_on_host(const ParsedRequire& require) const {
    // The names come from package data: after "--" rpm takes a name that begins with "-"
    // ("--eval=%(...)" would run a command) as a name, not as an option.
    std::string output =
        Command::run_single_cmd({"rpm", "-q", "--whatprovides", "--", require.name});
    for (const std::string& candidate : output_lines(output)) {
        // Lines carrying rpm's "no package provides" message are skipped instead of being taken as
        // package names.
        if (candidate.find(kNoProvider) != std::string::npos) continue;
        // With no relation, the first providing package wins without any version check.
        if (require.symbol.empty()) return candidate;
        // The version of the matching provide is tried first, then the package's own version. A
        // candidate therefore passes if either one satisfies the relation, with the candidate's
        // version as target_version.
        if (compare_version(_get_software_provide_require_version(candidate, require.name),
                            require.symbol, require.version)) {
            return candidate;
        }
        if (compare_version(_get_software_version(candidate), require.symbol, require.version)) {
            return candidate;
        }
    }
    // No candidate passed. The empty text leaves this side missing in the record.
    return "";
}

std::string BinpkgNeedsScanner::get_software_from_knowledge_base(const ParsedRequire& require,
                                                                 const std::string& os_name) const {
    auto& broker =
        store_broker_relay::store_broker_relay.get_db_handler_obj(StoreBrokerRelay::local_db);
    auto [found, candidates] =
        broker.search_software_by_require(require.name, require.symbol, os_name);
    if (!found) return "";
    // A single candidate is taken without a version check. Only with several does the relation
    // choose, taking the first that fits in the handler's order.
    if (candidates.size() == 1) return candidates.front().software_name;
    for (const auto& candidate : candidates) {
        const VersionMap offered =
            VersionMap::from_fields(candidate.epoch, candidate.version, candidate.release);
        if (compare_version(offered, require.symbol, require.version))
            return candidate.software_name;
    }
    // Several candidates with none fitting gives the empty text, the same as not found.
    return "";
}

VersionMap BinpkgNeedsScanner::_get_software_provide_require_version(
    const std::string& software_name, const std::string& require_name) const {
    // The require name is matched as plain text, and "-e" keeps a name that begins with
    // "-" from being read as an option.
    std::string output = Command::run_mult_cmd(
        {{"rpm", "-q", "--provides", "--", software_name}, {"grep", "-F", "-e", require_name}});
    // The stripped grep output is parsed as one require text, and only its version is kept.
    return parse_require(runtime::strip(output)).version;
}

VersionMap BinpkgNeedsScanner::_get_software_version(const std::string& software_name) const {
    // The "--" keeps a software name that begins with "-" from being read as an rpm option.
    return runtime::parse_rpm_info_version(
        Command::run_single_cmd({"rpm", "-qi", "--", software_name}));
}

}  // namespace vorn::binpkg_needs_scanner
