// Looking a require up in the destination databases: the providers of a name or of a
// file, newest first, and the first valid one that meets the version condition,
// preferring a package whose name the audit does not already hold under another file.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::CoreOffers;

const std::vector<CandidateRow<CoreOffers>>& PkgAudit::_search_provide_by_require_name(
    const std::string& require_name) {
    // The provides of the destination databases do not change during a run, and the
    // same names are asked for by many packages.
    if (const auto* known = provider_candidates_.find(require_name)) return *known;
    RowGroups<CoreOffers> groups;
    // Each database found by the primary.sqlite suffix is asked by provide name first, and by file
    // name only when that finds nothing in that same database. A database with no rows adds no
    // group.
    for (const auto& path : dest_data.find_file_by_suffix("primary.sqlite")) {
        auto rows = dest_queries.provides_by_provide_name(require_name, path);
        if (rows.empty()) rows = dest_queries.provides_by_file_name(require_name, path);
        if (!rows.empty()) groups.emplace_back(std::move(rows), path);
    }
    // The sorted list is kept in the cache and returned from it. A name with no providers stores
    // an empty list, so it is not searched again.
    return provider_candidates_.insert_or_assign(require_name, _sort_package_info(groups));
}

RequireSearchResult PkgAudit::_search_and_compare_require_version(const std::string& require_name,
                                                                  const std::string& require_symbol,
                                                                  VersionMap& require_version,
                                                                  const std::string& src_pkg_name) {
    // A rich name is passed on with its first and last characters, the brackets, removed.
    if (RichDependency::is_rich(require_name))
        return _parse_require_statement_and_compare_version(
            require_name.substr(1, require_name.size() - 2), src_pkg_name);
    RequireSearchResult not_found;
    std::optional<RequireSearchResult> first_pick;
    std::optional<RequireSearchResult> preferred_pick;
    std::string pkg_name;
    for (const auto& candidate : _search_provide_by_require_name(require_name)) {
        // find_require and provide_version are set by every candidate, valid or not. So when no
        // candidate is picked, the version reported is that of the last candidate seen.
        not_found.find_require = true;
        SharedEvr provide_version = make_evr(_parse_db_result(candidate.row, candidate.db_path));
        not_found.provide_version = provide_version;
        // A row without a package key looks up key 0.
        const std::int64_t key = candidate.row.pkgKey().value_or(0);
        const CoreBundles* package = dest_queries.package_by_key(key, candidate.db_path);
        if (!package || _check_package_invalid(*package)) continue;
        // The name kept is the file name of the package's location, not its package name.
        pkg_name = runtime::basename(package->location_href().value_or(""));
        const RequireSearchResult found{true, pkg_name, key, candidate.db_path, provide_version};
        if (!first_pick && _compare_db_result(require_version, require_symbol, *provide_version))
            first_pick = found;
        const std::string* held = dest_pkg_short_names.find(package->name().value_or(""));
        // A package whose name the audit already holds under a different file can still be the
        // first pick, but never the preferred one. An empty held entry counts as not held.
        if (held && !held->empty() && *held != pkg_name) continue;
        if (!preferred_pick &&
            _compare_db_result(require_version, require_symbol, *provide_version))
            preferred_pick = found;
        // Both picks are fixed once taken, so the loop stops when both exist. Example: A is valid
        // and in range but held under another file, then B is valid and in range. A becomes the
        // first pick, B the preferred one, and B is returned.
        if (first_pick && preferred_pick) break;
    }
    if (preferred_pick) return *preferred_pick;
    if (first_pick) return *first_pick;
    // pkg_name holds the last valid candidate reached, even one skipped as held or out of range.
    // It is empty when no candidate was valid.
    not_found.last_valid_pkg_name = pkg_name;
    return not_found;
}

FileMatch PkgAudit::_search_extra_install_pkg_for_require(const RequireTriple& require,
                                                          const std::string& src_pkg_name) {
    const RequireSearchResult result = _search_and_compare_require_version(
        require.name, require.symbol, *require.version, src_pkg_name);
    // With no package found, the name is empty and the key is 0. met comes from the result instead
    // of being set false, so a require held without any package still reads as met.
    if (!result.found()) return {"", 0, result.last_valid_pkg_name, result.met(), {}};
    return {result.pkg_name, result.pkg_key, result.primary_db_path, true, result.further};
}

std::vector<FileMatch> FileMatch::packages() const {
    std::vector<FileMatch> all;
    // The match's own package comes first, and only when it has a name. The further matches follow
    // as they stand, without being flattened again.
    if (!pkg_name.empty()) all.push_back({pkg_name, pkg_key, db_path, met, {}});
    all.insert(all.end(), further.begin(), further.end());
    return all;
}

namespace {

using Kind = RichDependency::Kind;

FileMatch match_of(const RequireSearchResult& result) {
    // The result's further list is dropped here; the And case appends it separately.
    return {result.pkg_name, result.pkg_key, result.primary_db_path, true, {}};
}

// A rich dependency searched in the destination databases: the packages that have to join
// the plan for it to hold, or that it holds without one. Conditions ("if", "unless") and
// the parts of an "and" are judged by what the plan already provides; "with" and
// "without" want one package that meets the whole of it.
class DatabaseJudge {
  public:
    DatabaseJudge(PkgAudit& audit, const std::string& src_pkg_name)
        : audit_(audit), src_pkg_name_(src_pkg_name) {}

    RequireSearchResult search(const RichDependency& dep) {
        switch (dep.kind) {
            case Kind::Simple: {
                RequireTriple require = audit_._parse_require(dep.text);
                return audit_._search_and_compare_require_version(require.name, require.symbol,
                                                                  *require.version, src_pkg_name_);
            }
            case Kind::Or: {
                RequireSearchResult last;
                for (const auto& part : dep.parts) {
                    last = search(part);
                    // The first alternative that is met wins. When none is met, the last
                    // alternative's result is returned, so the report reflects it. An empty list
                    // of parts returns a default result.
                    if (last.met()) return last;
                }
                return last;
            }
            case Kind::And: {
                // Every part the plan does not meet yet needs its own package.
                std::optional<RequireSearchResult> first_package;
                for (const auto& part : dep.parts) {
                    // A part the plan already meets needs no package. Judging it records its
                    // reasons as a side effect.
                    if (condition_met(part)) continue;
                    RequireSearchResult result = search(part);
                    // An unmet part fails the whole, and its own result is returned unchanged.
                    if (!result.met()) return result;
                    // A part held without any package adds nothing.
                    if (!result.found()) continue;
                    if (!first_package) {
                        first_package = std::move(result);
                        continue;
                    }
                    // Later packages are flattened into the first one's further list. For (a and b
                    // and c), with a in the plan, b needing X and c needing Y, the result is X
                    // with further [Y], followed by any further packages of Y.
                    first_package->further.push_back(match_of(result));
                    first_package->further.insert(first_package->further.end(),
                                                  result.further.begin(), result.further.end());
                }
                // When every part is met by the plan or needs no package, the whole holds without
                // one.
                return first_package ? *first_package : satisfied();
            }
            case Kind::With:
            case Kind::Without:
                return one_package(dep);
            case Kind::If:
                // The condition is judged against the plan's provides. With no else branch, an
                // unmet condition leaves the dependency satisfied.
                if (condition_met(dep.parts[1])) return search(dep.parts[0]);
                return dep.parts.size() > 2 ? search(dep.parts[2]) : satisfied();
            case Kind::Unless:
                if (!condition_met(dep.parts[1])) return search(dep.parts[0]);
                return dep.parts.size() > 2 ? search(dep.parts[2]) : satisfied();
        }
        return {};
    }

  private:
    static RequireSearchResult satisfied() {
        RequireSearchResult result;
        result.find_require = true;
        result.satisfied_without_package = true;
        return result;
    }

    // The newest valid package that by itself meets the whole dependency, taken from the
    // providers of its simple parts in turn.
    RequireSearchResult one_package(const RichDependency& dep) {
        RequireSearchResult not_found;
        std::vector<const RichDependency*> simple_parts;
        // Simple parts are taken depth first in tree order, including those under a without's
        // excluded part or a condition. The providers of each are tried in turn.
        collect_simple(dep, simple_parts);
        for (const RichDependency* part : simple_parts) {
            const RequireTriple require = audit_._parse_require(part->text);
            for (const auto& candidate : audit_._search_provide_by_require_name(require.name)) {
                // Every candidate marks the require as found. Valid candidates also set
                // last_valid_pkg_name and provide_version, so a failure reports the last valid
                // candidate tried.
                not_found.find_require = true;
                const std::int64_t key = candidate.row.pkgKey().value_or(0);
                const auto* package = audit_.dest_queries.package_by_key(key, candidate.db_path);
                if (!package || audit_._check_package_invalid(*package)) continue;
                const std::string pkg_name =
                    runtime::basename(package->location_href().value_or(""));
                not_found.last_valid_pkg_name = pkg_name;
                not_found.provide_version =
                    make_evr(audit_._parse_db_result(candidate.row, candidate.db_path));
                // A candidate is kept only if its own provides meet the whole tree. A package
                // reached through several simple parts is tested again for each of them.
                if (!package_meets(dep, key, candidate.db_path)) continue;
                return {true, pkg_name, key, candidate.db_path, not_found.provide_version,
                        "",   false,    {}};
            }
        }
        return not_found;
    }

    static void collect_simple(const RichDependency& dep,
                               std::vector<const RichDependency*>& parts) {
        if (dep.kind == Kind::Simple) {
            parts.push_back(&dep);
            return;
        }
        for (const auto& part : dep.parts) collect_simple(part, parts);
    }

    // Whether the package with this key in this database meets the dependency by its own
    // provides and files.
    bool package_meets(const RichDependency& dep, std::int64_t key, const std::string& db_path) {
        switch (dep.kind) {
            case Kind::Simple: {
                RequireTriple require = audit_._parse_require(dep.text);
                // Rows come from the cached provider list of the name and are narrowed to this
                // database and key. Any such row whose version is in range meets the part.
                for (const auto& candidate : audit_._search_provide_by_require_name(require.name)) {
                    if (candidate.db_path != db_path || candidate.row.pkgKey().value_or(0) != key)
                        continue;
                    VersionMap provided = audit_._parse_db_result(candidate.row, candidate.db_path);
                    if (audit_._compare_db_result(*require.version, require.symbol, provided))
                        return true;
                }
                return false;
            }
            case Kind::And:
            case Kind::With:
                for (const auto& part : dep.parts)
                    if (!package_meets(part, key, db_path)) return false;
                return true;
            case Kind::Or:
                for (const auto& part : dep.parts)
                    if (package_meets(part, key, db_path)) return true;
                return false;
            case Kind::Without:
                // The package must meet the first part and must not meet the excluded one.
                return package_meets(dep.parts[0], key, db_path) &&
                       !package_meets(dep.parts[1], key, db_path);
            case Kind::If:
            case Kind::Unless: {
                // Conditions are judged by the plan's provides, not by this package. An unmet
                // condition with no else branch counts as met.
                const bool condition = condition_met(dep.parts[1]) == (dep.kind == Kind::If);
                if (condition) return package_meets(dep.parts[0], key, db_path);
                return dep.parts.size() <= 2 || package_meets(dep.parts[2], key, db_path);
            }
        }
        return false;
    }

    bool condition_met(const RichDependency& condition) {
        // Judging a condition through the plan records install reasons for the packages that meet
        // it, even when the caller then picks nothing.
        if (condition.kind == Kind::Simple)
            return audit_._check_requires_in_provides(audit_._parse_require(condition.text),
                                                      audit_.provides, src_pkg_name_);
        // A bracketed condition is judged as a whole by the plan's provides.
        return audit_._judge_rich_in_provides(condition, audit_.provides, src_pkg_name_);
    }

    PkgAudit& audit_;
    // This is a reference to the caller's string, so the judge lives only as long as the call.
    const std::string& src_pkg_name_;
};

}  // namespace

RequireSearchResult PkgAudit::_parse_require_statement_and_compare_version(
    const std::string& require_name, const std::string& src_pkg_name) {
    // The brackets the caller removed are restored before parsing.
    if (const auto dep = parse_rich_require("(" + require_name + ")", src_pkg_name))
        return DatabaseJudge(*this, src_pkg_name).search(*dep);
    // A group RPM would reject is searched as one require of its whole text.
    RequireTriple whole = _parse_require(runtime::strip(require_name));
    // If the stripped text still reads as rich, searching it would route it straight back here, so
    // it gets a default result instead.
    if (RichDependency::is_rich(whole.name)) return {};
    return _search_and_compare_require_version(whole.name, whole.symbol, *whole.version,
                                               src_pkg_name);
}

FileMatch PkgAudit::_search_require_in_dest_database_provide(
    const std::string& require, const std::string& src_pkg_name,
    const std::string& require_provide_pkg) {
    const RequireTriple triple = _parse_require(require);
    const RequireSearchResult result = _search_and_compare_require_version(
        triple.name, triple.symbol, *triple.version, src_pkg_name);
    // Further packages from a rich and travel with the match.
    if (result.found())
        return {result.pkg_name, result.pkg_key, result.primary_db_path, true, result.further};
    // A rich require that holds without any package is met: nothing to record.
    if (result.satisfied_without_package) return {"", 0, "", true, {}};
    // When no provider exists at all, the source package is listed as missing the require, and the
    // report names the require and require_provide_pkg.
    if (!result.find_require) {
        require_missing.push_back(src_pkg_name);
        check_result.add_require_missing(require, src_pkg_name, require_provide_pkg);
    } else {
        require_conflict.push_back(src_pkg_name);
        const std::string dest_detail =
            _merge_name_symbol_and_version(triple.name, "=", *result.provide_version);
        check_result.add_require_conflict(require, dest_detail, src_pkg_name,
                                          result.last_valid_pkg_name);
    }
    // A failed search returns an empty match once it is recorded.
    return {};
}

}  // namespace vorn::pkg_audit
