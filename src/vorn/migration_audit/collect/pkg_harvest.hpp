#pragma once
// The package collector: the state of one collection run over a list of installed
// packages (their records, the versioned-provide index, the memo of lookups) and the
// steps both collection front-ends share: batched package-manager queries, require
// resolution on this system, shared-library needs, Python imports and module map, the
// require and provide links between the packages, and saving the result.
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/migration_audit/collect/harvest_root.hpp"
#include "vorn/migration_audit/datastruct/binpkg_offers.hpp"
#include "vorn/migration_audit/datastruct/harvest_safekeep_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/ordered_map.hpp"

namespace vorn::pkg_harvest {

using binpkg_offers::BinpkgOffers;
using harvest_safekeep_record::HarvestSafekeepRecord;
using pkg_harvest_record::PkgHarvestMap;
using pkg_harvest_record::PkgHarvestRecord;
using runtime::Json;

// Package identifier -> its output lines (stripped, none empty), in the order met.
using RpmQueryResult = runtime::OrderedMap<std::vector<std::string>>;

// A require split by the require pattern: a bare require has no operator and no version.
struct RequireParts {
    std::string name;
    std::optional<std::string> symbol;
    Json version;  // version triple; null for a bare require
};

class PkgHarvest : public harvest_root::HarvestRoot {
  public:
    // A collector of no kind; the front-ends pass theirs to the protected constructor.
    PkgHarvest() : PkgHarvest(std::nullopt) {}

    // Name, operator and version of a versioned require or provide.
    static constexpr const char* REQUIER_PATTERM = R"((.*)\s(<|<=|=|!=|>=|>)\s(.*))";
    static constexpr const char* SITE_PACKAGES = "site-packages";

    // The records themselves, not a copy.
    PkgHarvestMap& get_pkg_harvest_result() { return pkg_harvest_result; }

    // Shared-library location (static: no collector state).
    static std::string find_lib_path(const std::string& lib_name,
                                     const std::vector<std::string>& library_rpath);
    static std::vector<std::string> get_elf_library_rpath(const std::string& elf_path);

    // Version rules shared with the software analysis.
    static std::vector<std::string> _split_version(const std::optional<std::string>& version);
    static Json _parse_version(const std::string& spec_version);
    static std::pair<bool, bool> _compare_single_version(const std::string& target_version,
                                                         const std::string& symbol,
                                                         const std::string& src_version);
    static bool _compare_version(const Json& target_version, const std::string& symbol,
                                 const Json& src_version);
    // The version triple of a require or provide line; the empty triple without operator.
    static Json _parse_require(const std::string& require);
    // Name, operator and version of a require; the whole text when it has no operator.
    static RequireParts split_require(const std::string& require);

    static Json _get_software_version(const std::string& software_name);
    static std::string _search_require_by_file(const std::string& require);
    static std::vector<std::string> _find_elf_files(const PkgHarvestRecord& collect_data);

    // Python scripts: the two texts of a script (whole text, import lines), raising the
    // reading error; the raw module paths parsed from them; the top-level names.
    static std::vector<std::string> _get_contents_list(const std::string& file_name);
    std::vector<std::string> _get_raw_imports(const std::vector<std::string>& contents_list,
                                              const std::string& py_file);
    std::vector<std::string> _get_imports(const std::string& py_file);

    // One query over rpm_list, max_slice identifiers per package-manager run.
    RpmQueryResult _run_rpm_cmd(const std::vector<std::string>& rpm_cmd, std::size_t max_slice);

    void _get_rpm_requires();
    void _get_so_requires();
    void _get_require_pkg();
    void _set_provide_pkg();
    void _get_python_import();
    void _get_python_map();
    void _save_result();

    // arch: the requiring package's architecture; among several installed providers the
    // one of that architecture wins, then a noarch one, then the first.
    std::string _collect_rpm_require(const std::string& require, const std::string& arch = "");
    std::string _search_require_by_provide(const std::string& require);
    std::string _get_software(const RequireParts& require, const std::string& arch = "");
    Json _get_software_provide_require_version(const std::string& software_name,
                                               const std::string& require_name);
    std::vector<std::string> _get_elf_require_so_name(const std::string& elf_path);
    std::string _find_pkg_name_for_so(const std::string& so_name,
                                      const std::vector<std::string>& library_rpath);

    PkgHarvestMap pkg_harvest_result;
    std::vector<std::string> rpm_list;
    // Provide name -> the installed packages providing it, with the provided version.
    runtime::OrderedMap<std::vector<BinpkgOffers>> binpkg_offers;
    std::string end_flag = "######";
    HarvestSafekeepRecord harvest_safekeep_record;

  protected:
    explicit PkgHarvest(std::optional<std::string> collect_type)
        : HarvestRoot(std::move(collect_type)) {}

  private:
    // Runs one slice and cuts its output into blocks by marker; false when the markers
    // did not match the slice's packages one for one.
    bool query_slice(const std::vector<std::string>& rpm_cmd, const std::vector<std::string>& slice,
                     RpmQueryResult& ret);

    // The file-owner and provider queries that resolving these requires will make, asked
    // in batches beforehand; their outputs wait in the two maps below until the
    // resolution has used them.
    void prefetch_require_answers(const RpmQueryResult& requires_by_package);
    // The file owner of a require text, and the output of the provider query for a
    // capability name, from the prefetched outputs or else asked now.
    std::string owner_of_require(const std::string& require) const;
    std::string provider_query_output(const std::string& name) const;
    std::unordered_map<std::string, std::string> prefetched_owners_;
    std::unordered_map<std::string, std::string> prefetched_providers_;
};

}  // namespace vorn::pkg_harvest
