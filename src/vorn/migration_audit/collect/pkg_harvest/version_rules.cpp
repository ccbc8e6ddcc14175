// The collector's version rules are the system's one set of RPM version rules; the triples
// travel as their JSON form, with the fields as written so that they compare as RPM does.
#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/runtime/rpm_version.hpp"

namespace vorn::pkg_harvest {

// An absent version is passed on as std::nullopt, so runtime::split_version can tell it apart from
// a written one, even an empty one.
std::vector<std::string> PkgHarvest::_split_version(const std::optional<std::string>& version) {
    if (!version) return runtime::split_version(std::nullopt);
    return runtime::split_version(std::string_view(*version));
}

Json PkgHarvest::_parse_version(const std::string& spec_version) {
    return runtime::parse_version(spec_version).to_json_with_written();
}

// The verdict's two flags come back in a fixed order: first is_equal, then is_satisfying.
std::pair<bool, bool> PkgHarvest::_compare_single_version(const std::string& target_version,
                                                          const std::string& symbol,
                                                          const std::string& src_version) {
    const runtime::PartVerdict verdict =
        runtime::compare_single_version(target_version, symbol, src_version);
    return {verdict.is_equal, verdict.is_satisfying};
}

// Both JSON triples are read back into VersionMap first, so the comparison keeps the same RPM
// rules as the text forms.
bool PkgHarvest::_compare_version(const Json& target_version, const std::string& symbol,
                                  const Json& src_version) {
    return runtime::compare_version(runtime::VersionMap::from_json(target_version), symbol,
                                    runtime::VersionMap::from_json(src_version));
}

Json PkgHarvest::_parse_require(const std::string& require) {
    return runtime::parse_require(require).version.to_json_with_written();
}

// A require that match_require cannot split keeps its whole text as the name, with no symbol and a
// default Json version.
RequireParts PkgHarvest::split_require(const std::string& require) {
    const std::optional<runtime::ParsedRequire> match = runtime::match_require(require);
    if (!match) return {.name = require, .symbol = std::nullopt, .version = Json()};
    return {.name = match->name,
            .symbol = match->symbol,
            .version = match->version.to_json_with_written()};
}

}  // namespace vorn::pkg_harvest
