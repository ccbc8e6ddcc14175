#pragma once
// The package audit: maps every installed source package to its fate on the destination
// distribution (upgraded, kept, swapped, removed before or after the upgrade), closes the
// planned destination set over requires and records every finding in its verdict record.
// One object per audit; its steps share state only through its attributes.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/check/pkg_audit/audit_types.hpp"
#include "vorn/migration_audit/check/pkg_audit/dest_query_cache.hpp"
#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_kinship.hpp"
#include "vorn/migration_audit/datastruct/target_record_access.hpp"

namespace vorn::pkg_audit {

struct RichDependency;
using audit_verdict_record::AuditVerdictRecord;
using harvest_kind_record::HarvestKindRecord;
using pkg_harvest_record::PkgHarvestMap;
using pkg_harvest_record::PkgHarvestRecord;
using target_record_access::DestDatabaseOperate;

// The launcher's named options; every one may be left out.
struct PkgAuditOptions {
    std::string repo_sources;
    // Both belong to the caller and must outlive the audit.
    const HarvestKindRecord* src_base_info = nullptr;
    const PkgHarvestMap* src_collect_results = nullptr;
    std::string target_os_name;
    std::string reserve_packages;
    std::string business_packages;
    std::string arch = "x86_64";
};

// One entry of a candidate list: a hit [source name, destination file, key, database], a
// low-version entry ["LOW_VERSION", destination file] or a not-found entry ["NOT_FOUND"].
struct CandidateEntry {
    std::vector<std::string> texts;  // the text elements, in entry order
    std::int64_t pkg_key = 0;        // hits only

    static CandidateEntry hit(std::string src_pkg_name, std::string dest_pkg_name,
                              std::int64_t pkg_key, std::string db_path);
    static CandidateEntry low_version(std::string dest_pkg_name);
    static CandidateEntry not_found();

    bool contains(const std::string& word) const;
    const std::string& src_pkg_name() const { return texts.at(0); }
    const std::string& dest_pkg_name() const { return texts.at(1); }
    const std::string& db_path() const { return texts.at(2); }
};
using CandidateList = std::vector<CandidateEntry>;

// The five named options of the two destination searches.
struct CandidateSearch {
    std::string src_pkg_name;
    std::string src_short_name;
    VersionMap* provide_version = nullptr;  // the caller's map, normalised in place
    const std::vector<std::string>* primary_db_paths = nullptr;
    CandidateList* check_result = nullptr;
};

// Named options of _check_package_requires: one package of a closure, the closure's queue,
// working provides index and map (all extended in place), and the error text it carries.
struct PackageRequiresCheck {
    const DestPackageRecord* pkg_data = nullptr;
    std::vector<std::string>* waiting_analyse_recommends = nullptr;
    ProvidesIndex* recommend_all_provides = nullptr;
    DestPackageMap* recommends_pkg_info = nullptr;
    std::string require_error;
};

// Named options of _compare_name_and_version; an option left out counts as none.
struct NameVersionOptions {
    std::optional<std::string> require_name;
    std::optional<std::string> provide_name;
    std::optional<std::string> require_symbol;
    VersionMap* require_version = nullptr;
    VersionMap* provide_version = nullptr;
};

// [row, primary database path], and the groups the searches gather per database.
template <class Row>
struct CandidateRow {
    Row row;
    std::string db_path;
};
template <class Row>
using RowGroups = std::vector<std::pair<std::vector<Row>, std::string>>;

// (destination file name, package key, primary database); all empty when nothing matched.
struct FileMatch {
    std::string pkg_name;
    std::int64_t pkg_key = 0;
    std::string db_path;
    // Also true for a rich require that holds without any package.
    bool met = false;
    // The further packages a rich require needs besides this one ("(A and B)").
    std::vector<FileMatch> further;

    // This package and the further ones, in the order they were found.
    std::vector<FileMatch> packages() const;
};

// What a destination search found for one require. Found: the package file, its key
// and database, and the provide's version. Not found: whether any candidate was examined,
// the file name of the last valid candidate and the version of the last one examined.
struct RequireSearchResult {
    bool find_require = false;
    std::string pkg_name;
    std::int64_t pkg_key = 0;
    std::string primary_db_path;
    SharedEvr provide_version = make_evr();
    std::string last_valid_pkg_name;
    // A rich require that holds without any package (an "if" whose condition is absent).
    bool satisfied_without_package = false;
    // The further packages a rich require needs besides this one ("(A and B)").
    std::vector<FileMatch> further;

    bool found() const { return !pkg_name.empty(); }
    bool met() const { return found() || satisfied_without_package; }
};

class PkgAudit {
  public:
    static inline const std::string LOW_VERSION = "LOW_VERSION";
    static inline const std::string NOT_FOUND = "NOT_FOUND";
    static inline const std::string KERNEL = "kernel";
    static inline const std::string IF = " if ";
    static inline const std::string WITH = " with ";
    static inline const std::string OR = " or ";
    static inline const std::string I686 = "i686";

    explicit PkgAudit(PkgAuditOptions options = {});

    // Version arithmetic.
    static VersionParts _split_epoch(const std::optional<std::string>& epoch);
    // The triple of a package's or a metadata row's epoch, version and release fields,
    // which it also keeps as written.
    static VersionMap _package_version(const std::optional<std::string>& epoch,
                                       const std::optional<std::string>& version,
                                       const std::optional<std::string>& release);
    static bool _compare_version(VersionMap& target_version, const std::string& symbol,
                                 VersionMap& src_version);
    static std::string _merge_name_symbol_and_version(const std::string& name,
                                                      const std::string& symbol,
                                                      const VersionMap& provide_version);
    VersionParts _split_version(const std::optional<std::string>& version) const;
    VersionMap _parse_version(const std::string& version) const;
    RequireTriple _parse_require(const std::string& require) const;
    bool _compare_db_result(VersionMap& require_version, const std::string& require_symbol,
                            VersionMap& provide_version) const;
    // The ranged form: one operator and one required triple per part of a " with " require.
    bool _compare_db_result(const std::vector<VersionMap*>& require_version,
                            const std::vector<std::string>& require_symbol,
                            VersionMap& provide_version) const;
    bool _compare_name_and_version(const NameVersionOptions& options) const;

    // Destination candidate rows.
    VersionMap _parse_db_result(const root_store_schema::SqliteBase& item,
                                const std::string& primary_db_path = "");
    template <class Row>
    std::vector<CandidateRow<Row>> _sort_package_info(const RowGroups<Row>& db_results);
    bool _check_package_invalid(const table_store_access::CoreBundles& pkg_info) const;
    static std::string _get_package_short_name(const std::string& pkg_name);
    FileMatch _search_pkg_info_by_pkg_name(const std::string& ori_pkg_name);

    // Destination package data.
    DestPackageRecord _collect_package_data_from_database(const std::string& pkg_name,
                                                          std::int64_t pkg_key,
                                                          const std::string& primary_db_path);
    static void _update_provides(ProvidesIndex& all_provides, const DestPackageRecord& pkg_data);
    void _collect_dest_package_info(const std::string& pkg_name,
                                    std::optional<std::int64_t> pkg_key = std::nullopt,
                                    const std::string& primary_db_path = "");

    // Source-side indexes and shared lookups.
    ProvidesIndex _collect_package_provides(const std::vector<std::string>& packages);
    void _collect_package_provides(const std::vector<std::string>& packages, ProvidesIndex& result);
    Trie _collect_files(const std::vector<std::string>& packages) const;
    std::vector<std::string> _search_src_pkg_name_by_dest_package_name(
        const std::string& pkg_name) const;
    void _check_reserved_summary(const std::string& pkg_name, const PkgHarvestRecord& pkg_data);
    static bool _check_conflict_database() { return true; }

    // User package lists.
    std::vector<std::string> _process_input_software_names(const std::string& input_packages);
    std::string _get_package_name_from_input(std::string input_name) const;

    // Empties the destination metadata that fetches of runs killed outright left in the
    // audits' debug folders below debug_root; returns how many trees it emptied.
    static int empty_abandoned_fetches(const std::string& debug_root);

    // Loading, classification and mapping.
    void _load_dest_database();
    void _classification();
    void _check_dest_pkg_for_src();
    bool _check_i686_packages(const PkgHarvestRecord& pkg_data);
    void _check_upgrade_package(const PkgHarvestRecord& src_pkg_data,
                                const NameSet& business_and_requires,
                                const NameSet& reserve_and_requires);

    // Reserved and business closures.
    std::vector<std::string> _collect_src_require_packages(const std::string& pkg_name,
                                                           bool check_upgrade = false);
    std::vector<std::string> _collect_software_and_requires(
        const std::vector<std::string>& packages, bool check_upgrade = false);
    static void _collect_requires(const PkgHarvestRecord& pkg_data, NameSet& all_requires,
                                  const std::vector<std::string>& collected_requires,
                                  std::vector<std::string>& wait_collected_requires);
    void _collect_reserved_requires(const PkgHarvestRecord& pkg_data, NameSet& all_requires,
                                    const std::vector<std::string>& collected_requires,
                                    std::vector<std::string>& wait_collected_requires);
    void _filter_reserved_package();

    // Require lookup in the destination databases.
    const std::vector<CandidateRow<table_store_access::CoreOffers>>&
    _search_provide_by_require_name(const std::string& require_name);
    RequireSearchResult _search_and_compare_require_version(const std::string& require_name,
                                                            const std::string& require_symbol,
                                                            VersionMap& require_version,
                                                            const std::string& src_pkg_name);
    // (file name, key, database) of the destination package that meets the require; the
    // file name is empty when none does.
    FileMatch _search_extra_install_pkg_for_require(const RequireTriple& require,
                                                    const std::string& src_pkg_name);
    RequireSearchResult _parse_require_statement_and_compare_version(
        const std::string& require_name, const std::string& src_pkg_name);

    // Extra-package reasons.
    void _add_extract_install_package_reason(const std::string& pkg_name, ReasonTuple reason);
    std::string _check_extract_package_info(const std::string& find_pkg_name,
                                            NameSet& results) const;
    NameSet _collect_require_packages(const std::string& pkg_name) const;

    // Requires against a provides index.
    bool _check_requires_in_provides(const RequireTriple& require, ProvidesIndex& all_provides,
                                     const std::string& src_pkg_name);
    bool _parse_require_statement_and_check_provides(const std::string& require_name,
                                                     ProvidesIndex& all_provides,
                                                     const std::string& src_pkg_name);
    // A parsed rich dependency against a provides index, as RPM judges it.
    bool _judge_rich_in_provides(const RichDependency& dep, ProvidesIndex& all_provides,
                                 const std::string& src_pkg_name);

    // Same-name and obsoleting destination candidates.
    bool _check_packages(const CandidateSearch& search);
    void _collect_pkg_info(const CandidateList& check_result);
    bool _check_obsoletes(const CandidateSearch& search);
    bool _compare_obsoletes_and_packages_check_result(const CandidateList& obsoletes_check_result,
                                                      const CandidateList& packages_check_result);

    // Reserved, upgrade and configured requires (steps of run()).
    void _check_reserved_require();
    void _check_upgrade_require();
    void _check_config_require();
    // Adds one destination package with its require closure when the closure resolves;
    // returns the recommends left unresolved.
    std::vector<Json> _check_requires_and_add_packages(std::int64_t pkg_key,
                                                       const std::string& db_path,
                                                       const std::string& src_pkg_name,
                                                       ReasonTuple reason = {});
    bool _check_and_resolve_package_require(DestPackageMap& pkg_info, ProvidesIndex& all_provides);
    bool _check_package_requires(const PackageRequiresCheck& named);
    void _check_recommends(const DestPackageRecord& pkg_data, std::vector<Json>& recommend_error);
    // The recording lookup: the package found, else an empty name after the require has
    // been recorded as missing or conflicting for src_pkg_name.
    FileMatch _search_require_in_dest_database_provide(const std::string& require,
                                                       const std::string& src_pkg_name,
                                                       const std::string& require_provide_pkg);
    void _check_supplements();
    void _check_supplements_version_and_name(const table_store_access::CoreExtras& item,
                                             const std::string& db_path);
    bool _check_supplements_name(const table_store_access::CoreExtras& item);
    bool _compare_supplement_name_and_version(const std::string& name, const std::string& symbol,
                                              VersionMap& version);
    NameSet _collect_upgrade_package_names(bool collect_low_version = true,
                                           bool collect_extra_install_pkg = true) const;
    std::vector<Json> _check_dest_requires(const DestPackageRecord& pkg_data,
                                           std::vector<std::string>& waiting_analyse_required);
    std::string _check_require_error(const std::vector<Json>& require_error,
                                     bool add_error_info = true);
    // The installed packages a planned destination package stands for: those mapped onto
    // it, else, for an extra package, those behind the nearest package of its reasons
    // chain that has any (an installed package itself, or one mapped onto a destination).
    std::vector<std::string> _src_packages_behind(const std::string& pkg_name) const;
    bool _check_reserve_filelist_and_provide_require(const std::string& require,
                                                     const std::string& require_pkg_name,
                                                     const std::string& src_pkg_name = "");
    void _collect_reserved_pkg(pkg_kinship::PkgKinship& relation_ship, const std::string& pkg_name,
                               std::vector<std::string>& waiting_analysed_back);
    void _check_residual_require();
    bool _check_require_in_swap_pkg(const std::string& pkg_name) const;
    std::string _get_package_name_from_dest_package_provides(const RequireTriple& require) const;

    // Obsoletes and conflicts (steps of run()).
    void _check_obsoletes_upgrade_pkg();
    void _check_conflict_pkg();
    void _check_dest_pkg_conflict();
    // Short name -> the extra installs that bear it, in extra-install order.
    runtime::OrderedMap<std::vector<std::string>> _collect_extract_install_pkg_short_names() const;
    void _update_data_after_check_obsoletes(const NameSet& remove_packages);
    std::vector<std::string> _check_and_collect_remove_packages(const NameSet& remove_packages);
    bool _check_extract_install_pkg(const std::string& check_pkg_name,
                                    const std::vector<std::string>& remove_packages,
                                    const NameSet& upgrade_packages) const;
    void _check_extract_pkg_info(const std::string& pkg_name,
                                 std::vector<std::string>& backup_package,
                                 const NameSet& upgrade_packages) const;
    static Trie _make_file_trie(const DestPackageRecord& pkg_data);
    void _check_files_conflict(const PkgHarvestRecord& src_pkg_data, const Trie& trie,
                               const std::string& dest_pkg_name);
    // The provides of the first record against the Conflicts entries of the second; exchange
    // tells that the first is the destination package.
    void _check_provide_conflict_conflict(const PkgHarvestRecord& src_pkg_data,
                                          const DestPackageRecord& dest_pkg_data,
                                          bool exchange = false);
    void _check_provide_conflict_conflict(const DestPackageRecord& src_pkg_data,
                                          const PkgHarvestRecord& dest_pkg_data,
                                          bool exchange = true);
    void _check_provide_provide_conflict(const PkgHarvestRecord& src_pkg_data,
                                         const DestPackageRecord& dest_pkg_data);
    NameSet _check_pre_conflict();
    // [Conflicts entry, provide text] of every match.
    std::vector<std::pair<std::string, std::string>> _compare_conflict_and_provides(
        const PkgHarvestRecord& src_pkg_data, const DestPackageRecord& dest_pkg_data) const;
    void _add_conflict_info_for_dest_conflict_packages(const std::string& short_name,
                                                       const NameSet& packages,
                                                       const std::string& dest_package_name);
    std::vector<std::string> _filter_upgrade_conflict_packages();

    // Business rules and the late passes (steps of run()).
    void _check_business_software();
    void _analyse_reserved_relation();
    void _analyse_low_version_packages();
    void _check_kzpkgs();
    void _extract_and_save_upgrade_info();
    // The leftover packages with an error entry, with the pre-upgrade conflicts.
    NameSet _check_pre_delete_pkg(const NameSet& delete_pkg, const NameSet& conflict_pkg);
    // check_result: community hits [source, destination file, key, database].
    void _collect_kzpkgs_info(const CandidateList& check_result);
    // Replaces rpm_deps by the package of the row and what its requires pull in.
    void _find_requires_for_item(const table_store_access::CoreBundles& data,
                                 const std::string& db_path);

    // The run sequence, download records and result files.
    void run();
    void _collect_upgrade_package_urls();
    void _collect_rpm_requires();
    void _write_result();
    void _add_delete_pkg_reason();

    // The source records; empty when the option was left out.
    const PkgHarvestMap& src_collect_results() const;

    // Attributes, in the order the constructor sets them.
    std::string repo_sources;
    const HarvestKindRecord* src_base_info = nullptr;
    std::string job_id;
    std::string output_path;
    std::string output_debug_path;
    const PkgHarvestMap* src_collect_results_ = nullptr;
    DestDatabaseOperate dest_data;
    DestDatabaseOperate dest_kzpkgs_data;
    AuditVerdictRecord check_result;
    std::vector<std::string> official_packages;
    std::vector<std::string> application_packages;
    std::string target_os_name;
    DestPackageMap dest_package_info;
    std::vector<std::string> require_missing;
    std::vector<std::string> require_conflict;
    NameSet src_residual_pkg;
    // The audit's working sets; the verdict record keeps its own lists src_reserve_pkg
    // and src_pre_delete_pkg, which are what the result file shows.
    NameSet src_reserved_pkg;
    NameSet src_delete_pkg;
    NameSet src_reserved_path;
    NameSet src_pre_delete_pkg;
    std::vector<Json> dest_conflict_pkg;
    ProvidesIndex provides;
    Trie files;
    NameSet kernel_packages;
    NameSet dnf_remove_packages;
    runtime::OrderedMap<ReasonList> extract_package_info;
    runtime::OrderedMap<std::string> dest_pkg_short_names;
    std::vector<std::string> reserve_packages;
    std::vector<std::string> business_packages;
    std::vector<std::string> arch;
    std::vector<std::string> rpm_deps;

    // Answers the repeated destination queries of one run from memory.
    DestQueryCache dest_queries;

  private:
    runtime::OrderedMap<std::vector<CandidateRow<table_store_access::CoreOffers>>>
        provider_candidates_;
};

template <class Row>
std::vector<CandidateRow<Row>> PkgAudit::_sort_package_info(const RowGroups<Row>& db_results) {
    std::vector<CandidateRow<Row>> candidates;
    for (const auto& [rows, path] : db_results)
        for (const auto& row : rows) candidates.push_back({row, path});
    if (candidates.size() <= 1) return candidates;
    // Insertion into the ordered part keeps ties in input order and ends whatever the
    // comparison answers, also for candidates it does not order consistently.
    std::vector<CandidateRow<Row>> ordered;
    ordered.reserve(candidates.size());
    for (auto& candidate : candidates) {
        auto position = ordered.end();
        while (position != ordered.begin()) {
            auto before = std::prev(position);
            VersionMap mine = _parse_db_result(candidate.row, candidate.db_path);
            VersionMap theirs = _parse_db_result(before->row, before->db_path);
            if (!_compare_version(mine, ">", theirs)) break;
            position = before;
        }
        ordered.insert(position, std::move(candidate));
    }
    return ordered;
}

}  // namespace vorn::pkg_audit
