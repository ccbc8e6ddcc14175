// Destination candidates of one installed package: the newest usable package of its own
// name, the packages that obsolete it, and the weighing between the two.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::CoreBundles;
using table_store_access::CoreSupersedes;

// Looks up the installed short name in every destination primary database, keeping only databases
// with rows, and adds at most one entry to the caller's list: not-found, a hit, or a low-version
// marker.
bool PkgAudit::_check_packages(const CandidateSearch& search) {
    RowGroups<CoreBundles> results;
    for (const auto& path : *search.primary_db_paths) {
        const auto& rows = dest_queries.packages_by_name(search.src_short_name, path);
        if (!rows.empty()) results.emplace_back(rows, path);
    }
    if (results.empty()) {
        search.check_result->push_back(CandidateEntry::not_found());
        return false;
    }
    // Only the first usable candidate in _sort_package_info's order is weighed; if it is older
    // than the installed triple, the search ends with a low-version entry instead of trying the
    // next candidate.
    for (const auto& candidate : _sort_package_info(results)) {
        if (_check_package_invalid(candidate.row)) continue;
        const std::string dest_pkg_name =
            runtime::basename(candidate.row.location_href().value_or(""));
        VersionMap dest_version = _parse_db_result(candidate.row);
        // The source triple is the caller's own: the comparison normalises it in place.
        if (_compare_version(dest_version, ">=", *search.provide_version)) {
            search.check_result->push_back(CandidateEntry::hit(search.src_pkg_name, dest_pkg_name,
                                                               candidate.row.pkgKey().value_or(0),
                                                               candidate.db_path));
            return true;
        }
        search.check_result->push_back(CandidateEntry::low_version(dest_pkg_name));
        return false;
    }
    // Reached only when every candidate fails _check_package_invalid, and then nothing is added to
    // the list.
    return false;
}

// Maps each entry's source package to its destination file and loads that file's data, which
// _collect_dest_package_info skips when the name is already loaded.
void PkgAudit::_collect_pkg_info(const CandidateList& chosen) {
    for (const auto& entry : chosen) {
        check_result.add_src_to_dest_pkg(entry.src_pkg_name(), entry.dest_pkg_name());
        _collect_dest_package_info(entry.dest_pkg_name(), entry.pkg_key, entry.db_path());
    }
}

// An obsoletes entry qualifies when the installed triple, on the left, satisfies the entry's flags
// and version: with a less-than flag and version 2.0, an installed 1.5 qualifies.
bool PkgAudit::_check_obsoletes(const CandidateSearch& search) {
    RowGroups<CoreSupersedes> results;
    for (const auto& path : *search.primary_db_paths) {
        const auto& rows = dest_queries.obsoletes_by_name(search.src_short_name, path);
        if (!rows.empty()) results.emplace_back(rows, path);
    }
    // Obsoleting package name -> one [package row, database] per qualifying entry, names
    // in the order they first qualified.
    runtime::OrderedMap<RowGroups<CoreBundles>> name_groups;
    for (const auto& candidate : _sort_package_info(results)) {
        VersionMap entry_version = _parse_db_result(candidate.row);
        const std::string flags = candidate.row.flags().value_or("");
        if (!_compare_version(*search.provide_version, flags, entry_version)) continue;
        const std::int64_t key = candidate.row.pkgKey().value_or(0);
        const std::string short_name = dest_queries.shortname_by_key(key, candidate.db_path);
        if (short_name.empty()) continue;
        const CoreBundles* package = dest_queries.package_by_key(key, candidate.db_path);
        // The group exists before the row is checked, so a key with no package row leaves an empty
        // group that adds no entry below.
        auto& group = name_groups.try_emplace(short_name, {});
        if (package) group.push_back({{*package}, candidate.db_path});
    }
    // Each obsoleting name adds at most one hit, its first usable candidate, so two obsoleting
    // names give two entries.
    for (const auto& [name, group] : name_groups) {
        for (const auto& candidate : _sort_package_info(group)) {
            if (_check_package_invalid(candidate.row)) continue;
            search.check_result->push_back(CandidateEntry::hit(
                search.src_pkg_name, runtime::basename(candidate.row.location_href().value_or("")),
                candidate.row.pkgKey().value_or(0), candidate.db_path));
            break;
        }
    }
    // Counts every entry in the list, so it speaks for this search alone only when the caller
    // passes an empty list.
    return !search.check_result->empty();
}

namespace {

bool is_hit(const CandidateEntry& entry) {
    return !entry.contains(PkgAudit::LOW_VERSION) && !entry.contains(PkgAudit::NOT_FOUND);
}

}  // namespace

bool PkgAudit::_compare_obsoletes_and_packages_check_result(
    const CandidateList& obsoletes_check_result, const CandidateList& packages_check_result) {
    // More than one obsoleting package: all of them are taken.
    if (obsoletes_check_result.size() > 1) {
        _collect_pkg_info(obsoletes_check_result);
        return true;
    }
    // One obsoleter and one same-name entry: an obsoleter already planned wins; otherwise a
    // same-name hit is weighed against it by triples read fresh from the database rows.
    if (obsoletes_check_result.size() == 1 && packages_check_result.size() == 1) {
        const CandidateEntry& obsoleter = obsoletes_check_result.front();
        const CandidateEntry& same_name = packages_check_result.front();
        if (dest_package_info.contains(obsoleter.dest_pkg_name())) {
            _collect_pkg_info(obsoletes_check_result);
            return true;
        }
        if (is_hit(same_name)) {
            auto evr_of = [this](const CandidateEntry& entry) {
                const CoreBundles* row =
                    dest_queries.package_by_key(entry.pkg_key, entry.db_path());
                if (!row)
                    throw runtime::KeyError("no package with key " + std::to_string(entry.pkg_key) +
                                            " in " + entry.db_path());
                return _package_version(row->epoch(), row->version(), row->release());
            };
            VersionMap obsoleter_version = evr_of(obsoleter);
            VersionMap same_name_version = evr_of(same_name);
            // Only a strictly newer same-name package wins: against obsoleter 2.0, same-name 2.0
            // keeps the obsoleter and same-name 2.1 takes the same-name package.
            if (_compare_version(same_name_version, ">", obsoleter_version)) {
                _collect_pkg_info(packages_check_result);
            } else {
                _collect_pkg_info(obsoletes_check_result);
            }
            return true;
        }
    }
    // Reached with obsoleters only when the one-to-one weighing did not apply or the same-name
    // entry was no hit.
    if (!obsoletes_check_result.empty()) {
        _collect_pkg_info(obsoletes_check_result);
        return true;
    }
    // No obsoleters: only same-name hits are collected, and none left means false.
    CandidateList hits;
    for (const auto& entry : packages_check_result)
        if (is_hit(entry)) hits.push_back(entry);
    if (hits.empty()) return false;
    _collect_pkg_info(hits);
    return true;
}

}  // namespace vorn::pkg_audit
