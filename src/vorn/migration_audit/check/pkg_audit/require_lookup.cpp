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
    for (const auto& path : dest_data.find_file_by_suffix("primary.sqlite")) {
        auto rows = dest_queries.provides_by_provide_name(require_name, path);
        if (rows.empty()) rows = dest_queries.provides_by_file_name(require_name, path);
        if (!rows.empty()) groups.emplace_back(std::move(rows), path);
    }
    return provider_candidates_.insert_or_assign(require_name, _sort_package_info(groups));
}

RequireSearchResult PkgAudit::_search_and_compare_require_version(const std::string& require_name,
                                                                  const std::string& require_symbol,
                                                                  VersionMap& require_version,
                                                                  const std::string& src_pkg_name) {
    if (RichDependency::is_rich(require_name))
        return _parse_require_statement_and_compare_version(
            require_name.substr(1, require_name.size() - 2), src_pkg_name);
    RequireSearchResult not_found;
    std::optional<RequireSearchResult> first_pick;
    std::optional<RequireSearchResult> preferred_pick;
    std::string pkg_name;
    for (const auto& candidate : _search_provide_by_require_name(require_name)) {
        not_found.find_require = true;
        SharedEvr provide_version = make_evr(_parse_db_result(candidate.row, candidate.db_path));
        not_found.provide_version = provide_version;
        const std::int64_t key = candidate.row.pkgKey().value_or(0);
        const CoreBundles* package = dest_queries.package_by_key(key, candidate.db_path);
        if (!package || _check_package_invalid(*package)) continue;
        pkg_name = runtime::basename(package->location_href().value_or(""));
        const RequireSearchResult found{true, pkg_name, key, candidate.db_path, provide_version};
        if (!first_pick && _compare_db_result(require_version, require_symbol, *provide_version))
            first_pick = found;
        const std::string* held = dest_pkg_short_names.find(package->name().value_or(""));
        if (held && !held->empty() && *held != pkg_name) continue;
        if (!preferred_pick &&
            _compare_db_result(require_version, require_symbol, *provide_version))
            preferred_pick = found;
        if (first_pick && preferred_pick) break;
    }
    if (preferred_pick) return *preferred_pick;
    if (first_pick) return *first_pick;
    not_found.last_valid_pkg_name = pkg_name;
    return not_found;
}

FileMatch PkgAudit::_search_extra_install_pkg_for_require(const RequireTriple& require,
                                                          const std::string& src_pkg_name) {
    const RequireSearchResult result = _search_and_compare_require_version(
        require.name, require.symbol, *require.version, src_pkg_name);
    if (!result.found()) return {"", 0, result.last_valid_pkg_name, result.met()};
    return {result.pkg_name, result.pkg_key, result.primary_db_path, true};
}

namespace {

using Kind = RichDependency::Kind;

// A rich dependency searched in the destination databases: the package that has to join
// the plan for it to hold, or that it holds without one. Conditions ("if", "unless") are
// judged by what the plan already provides.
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
                    if (last.met()) return last;
                }
                return last;
            }
            case Kind::And:
            case Kind::With: {
                std::optional<RequireSearchResult> first_package;
                for (const auto& part : dep.parts) {
                    // A part of "and" that the plan already meets needs no package, so the
                    // answer names one for a part still missing. "with" wants one package
                    // for all its parts and is searched part by part as it stands.
                    if (dep.kind == Kind::And && condition_met(part)) continue;
                    RequireSearchResult result = search(part);
                    if (!result.met()) return result;
                    if (!first_package && result.found()) first_package = result;
                }
                return first_package ? *first_package : satisfied();
            }
            case Kind::Without:
                return search(dep.parts[0]);
            case Kind::If:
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

    bool condition_met(const RichDependency& condition) {
        if (condition.kind == Kind::Simple)
            return audit_._check_requires_in_provides(audit_._parse_require(condition.text),
                                                      audit_.provides, src_pkg_name_);
        // A bracketed condition is judged as a whole by the plan's provides.
        return audit_._parse_require_statement_and_check_provides(render(condition),
                                                                  audit_.provides, src_pkg_name_);
    }

    static std::string render(const RichDependency& dep) {
        static const char* words[] = {"", "and", "or", "with", "without", "if", "unless"};
        if (dep.kind == Kind::Simple) return dep.text;
        std::string text;
        for (std::size_t i = 0; i < dep.parts.size(); ++i) {
            if (i > 0) {
                const bool alternative =
                    i == 2 && (dep.kind == Kind::If || dep.kind == Kind::Unless);
                text += std::string(" ") +
                        (alternative ? "else" : words[static_cast<int>(dep.kind)]) + " ";
            }
            const auto& part = dep.parts[i];
            text += part.kind == Kind::Simple ? part.text : "(" + render(part) + ")";
        }
        return text;
    }

    PkgAudit& audit_;
    const std::string& src_pkg_name_;
};

}  // namespace

RequireSearchResult PkgAudit::_parse_require_statement_and_compare_version(
    const std::string& require_name, const std::string& src_pkg_name) {
    if (const auto dep = RichDependency::parse("(" + require_name + ")"))
        return DatabaseJudge(*this, src_pkg_name).search(*dep);
    // A group RPM would reject is searched as one require of its whole text.
    RequireTriple whole = _parse_require(runtime::strip(require_name));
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
    if (result.found()) return {result.pkg_name, result.pkg_key, result.primary_db_path, true};
    // A rich require that holds without any package is met: nothing to record.
    if (result.satisfied_without_package) return {"", 0, "", true};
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
    return {};
}

}  // namespace vorn::pkg_audit
