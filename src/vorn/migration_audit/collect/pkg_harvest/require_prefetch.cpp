// The file-owner and provider queries of the require resolution, asked in batches before
// the requires are resolved one by one: one rpm run per 1000 paths or capability names
// instead of one per require.
#include <algorithm>
#include <set>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/marked_batch.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/require_lookup.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/unowned_markers.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

// Up to 1000 paths or capability names per rpm run.
constexpr std::size_t kLookupSlice = 1000;

template <typename Map>
void store(Map& answers, const std::vector<std::string>& items, std::vector<std::string> outputs) {
    // run_marked_batch returns one answer per item in the items' order, so output i belongs to
    // item i.
    for (std::size_t i = 0; i < items.size(); ++i)
        answers.insert_or_assign(items[i], std::move(outputs[i]));
}

}  // namespace

// Follows _collect_rpm_require step by step to find which requires will ask which query.
void PkgHarvest::prefetch_require_answers(const RpmQueryResult& requires_by_package) {
    // Answers from an earlier call are dropped, so no stale output is ever read.
    prefetched_owners_.clear();
    prefetched_providers_.clear();
    const auto& memo = harvest_safekeep_record.rpm_require_pkg_name_map;
    std::set<std::string> requires_;
    for (const auto& [identifier, lines] : requires_by_package) {
        for (const std::string& line : lines) {
            // Same filters as _get_rpm_requires: rpmlib( requires, empty ones and those already in
            // the memo are not predicted to ask anything.
            if (line.starts_with("rpmlib(")) continue;
            std::string require = runtime::strip(line);
            if (!require.empty() && !memo.contains(require)) requires_.insert(std::move(require));
        }
    }

    std::vector<std::string> may_ask_owner;
    std::vector<std::string> paths;
    std::set<std::string> unique_paths;
    // Without the versioned-provide index, _collect_rpm_require goes straight to the provider
    // query, so no owner query is predicted.
    if (!binpkg_offers.empty()) {
        for (const std::string& require : requires_) {
            // A require that the index already satisfies makes no query at all.
            if (!_search_require_by_provide(require).empty()) continue;
            may_ask_owner.push_back(require);
            // The owner lookup hands over the paths it would ask about.
            file_owner(require, [&](const std::string& path) {
                if (unique_paths.insert(path).second) paths.push_back(path);
                return std::string();
            });
        }
    }
    if (!paths.empty()) {
        // Only as many markers as one run holds are made; marker k is reused by every run.
        const UnownedMarkers markers(std::min(paths.size(), kLookupSlice));
        store(prefetched_owners_, paths,
              run_marked_batch({.query = {"-qf"},
                                .marker = [&](std::size_t k) { return markers.path(k); },
                                .slice = kLookupSlice},
                               paths));
    }

    std::vector<std::string> names;
    std::set<std::string> unique_names;
    const auto asks_providers = [&](const std::string& require) {
        const std::string name = split_require(require).name;
        if (unique_names.insert(name).second) names.push_back(name);
    };
    if (binpkg_offers.empty()) {
        for (const std::string& require : requires_) asks_providers(require);
    } else {
        for (const std::string& require : may_ask_owner) {
            // owner_of_require now reads the prefetched owner outputs; a require whose owner is
            // empty falls through to the provider query, so its name is queued next.
            if (owner_of_require(require).empty()) asks_providers(require);
        }
    }
    store(prefetched_providers_, names,
          run_marked_batch({.query = {"-q", "--whatprovides"},
                            .marker =
                                [&](std::size_t k) {
                                    // The marker is a capability name that rpm answers with one
                                    // no-provider line containing the name; end_flag and the
                                    // number keep each marker distinct.
                                    return end_flag + "vorn-no-such-capability-" +
                                           std::to_string(k);
                                },
                            .slice = kLookupSlice},
                           names));
}

}  // namespace vorn::pkg_harvest
