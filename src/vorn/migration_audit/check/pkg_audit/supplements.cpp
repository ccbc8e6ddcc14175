// Supplements: a destination package that supplements something the planned set provides
// joins the plan, with its require closure, once the upgrade set has been closed.
#include <optional>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/supplement_expression.hpp"
#include "vorn/migration_audit/datastruct/extras_label_decode.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::pkg_audit {

using extras_label_decode::ExtrasLabelDecoder;
using extras_label_decode::Symbol;
using logs::LOG;
using table_store_access::CoreBundles;
using table_store_access::CoreExtras;
using table_store_access::SqliteDatabaseOp;

// Only packages whose short name is not already planned are considered. A supplements row with
// flags is judged by version and added on the spot. A row without flags is evaluated as an
// expression; passing packages are grouped by name across all databases, and the newest of each
// name is added with its requires.
void PkgAudit::_check_supplements() {
    LOG.info("check supplements ...");
    const auto& db_paths = dest_data.find_file_by_suffix("primary.sqlite");
    NameSet upgrade_pkg_short_names;
    for (const auto& [pkg_name, record] : dest_package_info) {
        const std::string short_name = record.short_name();
        if (!short_name.empty()) upgrade_pkg_short_names.add(short_name);
    }
    runtime::OrderedMap<RowGroups<CoreBundles>> supplement_results;
    runtime::OrderedMap<std::string> supplement_reason;
    for (const auto& path : db_paths) {
        for (const auto& row : dest_queries.all_supplements(path)) {
            // A row without a pkgKey is looked up under key 0.
            const std::int64_t key = row.pkgKey().value_or(0);
            if (upgrade_pkg_short_names.contains(dest_queries.shortname_by_key(key, path)))
                continue;
            // Non-empty flags mark a versioned supplements, which is compared against the
            // installed provides instead of being parsed as an expression.
            if (!row.flags().value_or("").empty()) {
                _check_supplements_version_and_name(row, path);
                continue;
            }
            // Repository metadata always has the package row; a row without one adds nothing.
            const CoreBundles* package = dest_queries.package_by_key(key, path);
            if (!package || _check_package_invalid(*package)) continue;
            if (!_check_supplements_name(row)) continue;
            const std::string name = package->name().value_or("");
            // try_emplace creates the group on the first row for a name; every later row with that
            // name, from any database, is appended to it.
            supplement_results.try_emplace(name, {}).push_back({{*package}, path});
            // When several rows share a name, the last supplements text seen becomes the reason.
            supplement_reason.insert_or_assign(name, row.name().value_or(""));
        }
    }
    for (const auto& [name, groups] : supplement_results) {
        // One package per name: the newest, ties to the database visited first.
        const auto candidates = _sort_package_info(groups);
        const auto& first = candidates.front();
        const std::string* reason = supplement_reason.find(name);
        // A name with no stored reason is added with an empty one.
        _check_requires_and_add_packages(first.row.pkgKey().value_or(0), first.db_path,
                                         reason ? *reason : "", {std::string("supplements")});
    }
}

void PkgAudit::_check_supplements_version_and_name(const CoreExtras& item,
                                                   const std::string& db_path) {
    VersionMap version = _parse_db_result(item);
    const std::string name = item.name().value_or("");
    if (_compare_supplement_name_and_version(name, item.flags().value_or(""), version))
        _check_requires_and_add_packages(item.pkgKey().value_or(0), db_path, name,
                                         {std::string("supplements")});
}

// True as soon as any provide indexed under the last path component of name meets the symbol and
// version; otherwise false, including when nothing is indexed under it.
bool PkgAudit::_compare_supplement_name_and_version(const std::string& name,
                                                    const std::string& symbol,
                                                    VersionMap& version) {
    return provides.first_of(last_path_component(name), [&](const ProvideEntry& entry) {
        return _compare_version(*entry.version, symbol, version);
    }) != nullptr;
}


// Bracket and operator tokens pass through by kind; each package-name token becomes a truth value.
// A list that does not evaluate is logged with its fault and counts as not supplementing.
bool PkgAudit::_check_supplements_name(const CoreExtras& item) {
    const std::string name = item.name().value_or("");
    std::vector<Term> terms;
    // Every capability is judged before the expression is evaluated.
    for (const Symbol& token : ExtrasLabelDecoder::parser_supplements_name(name)) {
        if (token.name != ExtrasLabelDecoder::PKG_NAME) {
            terms.push_back({token.name});
            continue;
        }
        const RequireTriple capability = _parse_require(token.value);
        // The capability's name, comparison symbol and version are checked against the planned
        // provides, the same way a versioned row is.
        terms.push_back({"value", _compare_supplement_name_and_version(
                                      capability.name, capability.symbol, *capability.version)});
    }
    SupplementExpression expression(std::move(terms));
    if (const auto value = expression.evaluate()) return *value;
    LOG.warning("check supplements name error for " + name);
    LOG.warning(expression.fault());
    return false;
}

}  // namespace vorn::pkg_audit
