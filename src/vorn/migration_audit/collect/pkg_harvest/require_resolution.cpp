// Each RPM require of a collected package, with the installed package that satisfies it:
// the run's memo, the index of versioned provides, the owner of a file path, and last the
// package manager's live answer with a version test.
#include <filesystem>
#include <set>
#include <system_error>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/rpm_version.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

using command::Command;
using logs::LOG;

constexpr std::size_t kRequireSlice = 200;
// rpm's answers when nothing provides a capability, or (for a file path) owns it.
bool is_no_provider(const std::string& piece) {
    return piece.find("no package provides") != std::string::npos ||
           piece.find("not owned by any package") != std::string::npos ||
           piece.find("不属于任何软件包") != std::string::npos;
}

}  // namespace

void PkgHarvest::_get_rpm_requires() {
    LOG.info("collect rpm requires ...");
    RpmQueryResult requires_by_package = _run_rpm_cmd({"-qR"}, kRequireSlice);
    for (auto& [identifier, lines] : requires_by_package) {
        const std::set<std::string> distinct(lines.begin(), lines.end());
        PkgHarvestRecord& record = pkg_harvest_result.at(identifier);
        for (const std::string& line : distinct) {
            if (line.starts_with("rpmlib(")) continue;
            const std::string require = runtime::strip(line);
            if (require.empty()) continue;
            record.add_rpm_requires(require, _collect_rpm_require(require));
        }
    }
}

std::string PkgHarvest::_collect_rpm_require(const std::string& require) {
    auto& memo = harvest_safekeep_record.rpm_require_pkg_name_map;
    if (const auto it = memo.find(require); it != memo.end()) return it->second;
    if (!binpkg_offers.empty()) {
        std::string package = _search_require_by_provide(require);
        if (package.empty()) package = _search_require_by_file(require);
        if (!package.empty()) {
            harvest_safekeep_record.add_rpm_require_map_pkg_name(require, package);
            return package;
        }
    }
    std::string package = _get_software(split_require(require));
    harvest_safekeep_record.add_rpm_require_map_pkg_name(require, package);
    return package;
}

std::string PkgHarvest::_search_require_by_provide(const std::string& require) {
    const RequireParts parts = split_require(require);
    const std::vector<BinpkgOffers>* offers = binpkg_offers.find(parts.name);
    if (!offers || offers->empty()) return {};
    if (!parts.symbol) return offers->front().rpm_name;
    for (const BinpkgOffers& offer : *offers) {
        if (_compare_version(offer.version, *parts.symbol, parts.version)) return offer.rpm_name;
    }
    return {};
}

std::string PkgHarvest::_search_require_by_file(const std::string& require) {
    const std::string path = runtime::strip(require);
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return {};
    // "--" keeps a path that begins with "-" from being read as an option.
    const std::string output = runtime::strip(Command::run_single_cmd({"rpm", "-qf", "--", path}));
    if (output.empty() || output.find(path) != std::string::npos) return {};
    return runtime::split(output).front();
}

std::string PkgHarvest::_get_software(const RequireParts& require) {
    std::vector<std::string> pieces = runtime::split(
        Command::run_single_cmd({"rpm", "-q", "--whatprovides", "--", require.name}), "\n");
    pieces.pop_back();
    if (pieces.size() == 1) return is_no_provider(pieces.front()) ? "" : pieces.front();
    for (const std::string& piece : pieces) {
        if (is_no_provider(piece)) {
            LOG.warning(piece);
            continue;
        }
        if (!require.symbol || require.symbol->empty()) return piece;
        if (_compare_version(_get_software_provide_require_version(piece, require.name),
                             *require.symbol, require.version)) {
            return piece;
        }
        if (_compare_version(_get_software_version(piece), *require.symbol, require.version))
            return piece;
    }
    return {};
}

Json PkgHarvest::_get_software_provide_require_version(const std::string& software_name,
                                                       const std::string& require_name) {
    const std::string output = Command::run_mult_cmd(
        {{"rpm", "-q", "--provides", "--", software_name}, {"grep", "-e", require_name}});
    return _parse_require(runtime::strip(output));
}

Json PkgHarvest::_get_software_version(const std::string& software_name) {
    return runtime::parse_rpm_info_version(
               Command::run_single_cmd({"rpm", "-qi", "--", software_name}))
        .to_json_with_written();
}

}  // namespace vorn::pkg_harvest
