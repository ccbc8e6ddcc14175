// Conflicts of the source packages that stay installed with the planned destination
// packages: provides under Conflicts entries in both directions, and shared files.
#include <map>
#include <unordered_map>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/relation_entries.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

// Which planned destination packages a leftover package can clash with at all, so that
// the cost follows the conflicts that exist rather than every pair of packages. A
// provide and a Conflicts entry only match when their last path components are equal,
// and a file only conflicts when both packages hold it; a pair that none of these links
// would record nothing, and its comparisons would change no version triple either.
class ConflictPartners {
  public:
    enum Link : unsigned { kProvideUnderConflict = 1, kConflictOverProvide = 2, kSharedFile = 4 };

    explicit ConflictPartners(const DestPackageMap& dest_packages) {
        std::size_t position = 0;
        for (const auto& [name, record] : dest_packages) {
            for (const auto& conflict : record.rpm_conflicts)
                add(conflicting_, last_path_component(conflict.name), position);
            for (const auto& provide : record.binpkg_offers)
                add(providing_, last_path_component(provide.name), position);
            for (const auto& path : record.files) add(holding_, path, position);
            ++position;
        }
    }

    // Position in the destination map -> the links found, in map order.
    std::map<std::size_t, unsigned> of(const PkgAudit& audit,
                                       const PkgHarvestRecord& record) const {
        std::map<std::size_t, unsigned> partners;
        for (const auto& provide : provide_items(audit, record))
            mark(partners, conflicting_, last_path_component(provide.name), kProvideUnderConflict);
        for (const auto& conflict : conflict_items(audit, record))
            mark(partners, providing_, last_path_component(conflict.name), kConflictOverProvide);
        if (record.files().is_array())
            for (const auto& path : record.files())
                if (path.is_string())
                    mark(partners, holding_, path.get<std::string>(), kSharedFile);
        return partners;
    }

  private:
    using Positions = std::unordered_map<std::string, std::vector<std::size_t>>;

    static void add(Positions& index, const std::string& key, std::size_t position) {
        auto& positions = index[key];
        if (positions.empty() || positions.back() != position) positions.push_back(position);
    }
    static void mark(std::map<std::size_t, unsigned>& partners, const Positions& index,
                     const std::string& key, unsigned link) {
        const auto found = index.find(key);
        if (found == index.end()) return;
        for (const std::size_t position : found->second) partners[position] |= link;
    }

    Positions conflicting_;
    Positions providing_;
    Positions holding_;
};

}  // namespace

void PkgAudit::_check_conflict_pkg() {
    LOG.info("check package conflicts ...");
    if (src_residual_pkg.empty()) return;
    std::vector<std::pair<const std::string*, DestPackageRecord*>> dest_packages;
    dest_packages.reserve(dest_package_info.size());
    for (auto& [name, record] : dest_package_info) dest_packages.emplace_back(&name, &record);
    const ConflictPartners partners(dest_package_info);
    std::unordered_map<std::string, Trie> file_tries;

    runtime::ProgressBar progress(src_residual_pkg.size(), "check package conflicts");
    for (const auto& name : src_residual_pkg) {
        progress.advance();
        const PkgHarvestRecord* src_record = src_collect_results().find(name);
        if (!src_record) {
            LOG.debug("can not find pkg data for " + name + " in dest package info");
            continue;
        }
        for (const auto& [position, links] : partners.of(*this, *src_record)) {
            const auto& [dest_name, dest_record] = dest_packages[position];
            if (links & ConflictPartners::kProvideUnderConflict)
                _check_provide_conflict_conflict(*src_record, *dest_record);
            if (links & ConflictPartners::kConflictOverProvide)
                _check_provide_conflict_conflict(*dest_record, *src_record, true);
            if (links & ConflictPartners::kSharedFile) {
                auto trie = file_tries.find(*dest_name);
                if (trie == file_tries.end())
                    trie = file_tries.emplace(*dest_name, _make_file_trie(*dest_record)).first;
                _check_files_conflict(*src_record, trie->second, *dest_name);
            }
        }
    }
}

Trie PkgAudit::_make_file_trie(const DestPackageRecord& pkg_data) {
    Trie trie;
    for (const auto& path : pkg_data.files) trie.add(path);
    return trie;
}

void PkgAudit::_check_files_conflict(const PkgHarvestRecord& src_pkg_data, const Trie& trie,
                                     const std::string& dest_pkg_name) {
    std::vector<std::string> conflict_files;
    if (src_pkg_data.files().is_array())
        for (const auto& path : src_pkg_data.files())
            if (path.is_string() && trie.search(path.get<std::string>()))
                conflict_files.push_back(path.get<std::string>());
    if (conflict_files.empty()) return;
    const Json& src_name = src_pkg_data.src_pkg_name();
    check_result.add_file_conflict(
        src_name.is_string() ? src_name.get<std::string>() : src_name.dump(), dest_pkg_name,
        runtime::join(conflict_files, ","));
}

}  // namespace vorn::pkg_audit
