// Each RPM require of a collected package, with the installed package that satisfies it:
// the run's memo, the index of versioned provides, the owner of a file path, and last the
// package manager's live answer with a version test.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/require_lookup.hpp"
#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/rpm_version.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

using command::Command;
using logs::LOG;

// Packages per rpm run of the require query.
constexpr std::size_t kRequireSlice = 200;
// rpm's answers when nothing provides a capability, or (for a file path) owns it.
bool is_no_provider(const std::string& piece) {
    // The last text is the owner message in a localized form, for rpm running in that language.
    return piece.find("no package provides") != std::string::npos ||
           piece.find("not owned by any package") != std::string::npos ||
           piece.find("不属于任何软件包") != std::string::npos;
}

// "--" keeps a path or name that begins with "-" from being read as an option.
std::string ask_owner(const std::string& path) {
    return Command::run_single_cmd({"rpm", "-qf", "--", path});
}

std::string ask_providers(const std::string& name) {
    return Command::run_single_cmd({"rpm", "-q", "--whatprovides", "--", name});
}

// The architecture of an installed package as rpm names it: "glibc-2.17-317.el7.i686".
std::string architecture_of(const std::string& package) {
    // Example: "glibc-2.17-317.el7.i686" gives "i686"; a name with no dot gives the empty text,
    // which ranks with the other architectures.
    const auto dot = package.rfind('.');
    return dot == std::string::npos ? std::string() : package.substr(dot + 1);
}

// The providers in the order they are tried: a 64-bit package is served by its 64-bit
// library before a 32-bit one that rpm happens to list first.
std::vector<std::string> by_architecture_preference(std::vector<std::string> providers,
                                                    const std::string& arch) {
    // With no architecture, rpm's own order stands.
    if (arch.empty()) return providers;
    const auto rank = [&arch](const std::string& provider) {
        const std::string own = architecture_of(provider);
        return own == arch ? 0 : own == "noarch" ? 1 : 2;
    };
    // stable_sort keeps rpm's order within a rank: for x86_64, [a.i686, b.noarch, c.x86_64]
    // becomes [c.x86_64, b.noarch, a.i686].
    std::stable_sort(
        providers.begin(), providers.end(),
        [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return providers;
}

}  // namespace

std::string file_owner(const std::string& require,
                       const std::function<std::string(const std::string&)>& ask) {
    const std::string path = runtime::strip(require);
    std::error_code error;
    // symlink_status tests the entry itself, so a dangling link still counts; a require that is no
    // existing path, or cannot be checked, gives no owner and no query.
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return {};
    const std::string output = runtime::strip(ask(path));
    // Output that repeats the path is rpm's message about that path rather than a package name;
    // otherwise the first piece is taken, which is the first owner when several are listed.
    if (output.empty() || output.find(path) != std::string::npos) return {};
    return runtime::split(output).front();
}

void PkgHarvest::_get_rpm_requires() {
    LOG.info("collect rpm requires ...");
    // The requires of all packages are gathered first, so the prefetch sees every require before
    // any of them is resolved.
    RpmQueryResult requires_by_package = _run_rpm_cmd({"-qR"}, kRequireSlice);
    prefetch_require_answers(requires_by_package);
    for (auto& [identifier, lines] : requires_by_package) {
        // Duplicate require lines of one package are resolved once, in sorted order.
        const std::set<std::string> distinct(lines.begin(), lines.end());
        PkgHarvestRecord& record = pkg_harvest_result.at(identifier);
        for (const std::string& line : distinct) {
            if (line.starts_with("rpmlib(")) continue;
            const std::string require = runtime::strip(line);
            if (require.empty()) continue;
            record.add_rpm_requires(require,
                                    _collect_rpm_require(require, architecture_of(identifier)));
        }
    }
    // The prefetched outputs serve only this resolution; later lookups ask rpm directly.
    prefetched_owners_.clear();
    prefetched_providers_.clear();
}

std::string PkgHarvest::_collect_rpm_require(const std::string& require, const std::string& arch) {
    auto& memo = harvest_safekeep_record.rpm_require_pkg_name_map;
    // The answer may depend on the requiring package's architecture, so the memo does too
    // (a noarch package takes the providers in rpm's order).
    const std::string key = arch.empty() || arch == "noarch" ? require : require + "\t" + arch;
    if (const auto it = memo.find(key); it != memo.end()) return it->second;
    if (!binpkg_offers.empty()) {
        std::string package = _search_require_by_provide(require);
        // The index answers first and the file owner second; only when both are empty does the
        // live provider query run.
        if (package.empty()) package = owner_of_require(require);
        if (!package.empty()) {
            harvest_safekeep_record.add_rpm_require_map_pkg_name(key, package);
            return package;
        }
    }
    std::string package = _get_software(split_require(require), arch);
    // An empty result is memoized too, so an unresolvable require is queried once per key.
    harvest_safekeep_record.add_rpm_require_map_pkg_name(key, package);
    return package;
}

std::string PkgHarvest::_search_require_by_provide(const std::string& require) {
    const RequireParts parts = split_require(require);
    const std::vector<BinpkgOffers>* offers = binpkg_offers.find(parts.name);
    if (!offers || offers->empty()) return {};
    // A bare require takes the first listed provider; a versioned one takes the first whose
    // provided version passes the comparison.
    if (!parts.symbol) return offers->front().rpm_name;
    for (const BinpkgOffers& offer : *offers) {
        if (_compare_version(offer.version, *parts.symbol, parts.version)) return offer.rpm_name;
    }
    return {};
}

std::string PkgHarvest::_search_require_by_file(const std::string& require) {
    return file_owner(require, ask_owner);
}

std::string PkgHarvest::owner_of_require(const std::string& require) const {
    return file_owner(require, [this](const std::string& path) {
        const auto prefetched = prefetched_owners_.find(path);
        return prefetched != prefetched_owners_.end() ? prefetched->second : ask_owner(path);
    });
}

std::string PkgHarvest::provider_query_output(const std::string& name) const {
    const auto prefetched = prefetched_providers_.find(name);
    return prefetched != prefetched_providers_.end() ? prefetched->second : ask_providers(name);
}

std::string PkgHarvest::_get_software(const RequireParts& require, const std::string& arch) {
    std::vector<std::string> pieces = runtime::split(provider_query_output(require.name), "\n");
    // This drops the piece after the last line feed, which is empty when the output ends with a
    // line feed.
    pieces.pop_back();
    // A single line is the answer unless it is a no-provider message, and it gets no version test.
    if (pieces.size() == 1) return is_no_provider(pieces.front()) ? "" : pieces.front();
    for (const std::string& piece : by_architecture_preference(std::move(pieces), arch)) {
        if (is_no_provider(piece)) {
            LOG.warning(piece);
            continue;
        }
        // Without an operator, the first provider that is not a no-provider message wins.
        if (!require.symbol || require.symbol->empty()) return piece;
        // The version at which the candidate provides the name is tested first, then the
        // candidate's own package version.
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
    // grep -e keeps the provides lines that match the require name as a pattern; _parse_require
    // reads the version triple from the stripped text.
    const std::string output = Command::run_mult_cmd(
        {{"rpm", "-q", "--provides", "--", software_name}, {"grep", "-e", require_name}});
    return _parse_require(runtime::strip(output));
}

Json PkgHarvest::_get_software_version(const std::string& software_name) {
    // The version fields of the rpm -qi output, as JSON for _compare_version.
    return runtime::parse_rpm_info_version(
               Command::run_single_cmd({"rpm", "-qi", "--", software_name}))
        .to_json();
}

}  // namespace vorn::pkg_harvest
