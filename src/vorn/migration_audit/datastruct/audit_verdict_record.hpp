#pragma once
// The package audit's verdicts: which source packages are kept, swapped, removed or
// upgraded to which destination packages, the extra destination packages, the error
// entries with their conflict type and level, the counts and the summary. The record is
// written once as the check-result file that the integrity check and the download read.
//
// The audit records thousands of verdicts and asks the record about them as often, so the
// lists that are searched keep an index beside them. To keep list and index in step the
// lists are only changed through the record's operations or the few list operations the
// audit needs (sort, assign, replacing a mapping's destinations).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorn/runtime/insertion_ordered_map.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::audit_verdict_record {

using Json = runtime::Json;

// The class constants of AuditVerdictRecord; the companion records read SUCCESS and
// HIGH for their defaults, so they are declared ahead of them.
struct VerdictConstants {
    static inline const std::string REQUIRE_MISSING = "require_missing";
    static inline const std::string REQUIRE_CONFLICT = "require_conflict";
    static inline const std::string FILE_CONFLICT = "file_conflict";
    static inline const std::string PROVIDE_PROVIDE_CONFLICT = "provide_provide_conflict";
    static inline const std::string PROVIDE_CONFLICT_CONFLICT = "provide_conflict_conflict";
    static inline const std::string FAILED = "failed";
    static inline const std::string SUCCESS = "success";
    static constexpr int HIGH = 3;
    static constexpr int MEDIUM = 2;
    static constexpr int LOW = 1;
};

struct Count {
    std::int64_t error_info_num = 0;
    std::int64_t src_reserved_pkg_num = 0;
    std::int64_t src_to_dest_pkg_num = 0;
    std::int64_t src_delete_pkg_num = 0;
    std::int64_t dest_extra_install_pkg_num = 0;
    std::int64_t dest_pkg_num = 0;
    std::int64_t src_pkg_num = 0;

    Json to_json() const;
};

// Download record of one destination package.
struct PackageInfo {
    std::string url;
    std::string digest;
    std::int64_t size_installed = 0;
    std::int64_t size_package = 0;
    std::int64_t size_archive = 0;

    Json to_json() const;
};

struct SrcToDest {
    std::string src_pkg;
    std::vector<std::string> dest_pkg;

    Json to_json() const;
};

struct Summary {
    std::string ip_address;
    std::string src_os;
    std::string target_os;
    std::string arch;
    // Empty text until set_summary stores the seconds the audit took.
    Json runtime = "";
    std::string generate_time;
    std::string job_id;
    std::string result = VerdictConstants::SUCCESS;

    Json to_json() const;
};

struct ErrorInformation {
    std::string src_pkg;
    std::string dest_pkg;
    std::string conflict_details;
    std::string conflict_type;
    int level = VerdictConstants::HIGH;

    Json to_json() const;
};

// One package name, or a collection of them; a single text is never taken as a sequence
// of characters (a std::string is no NameCollection: its elements are chars).
template <typename R>
concept NameCollection = std::ranges::input_range<R> &&
    std::convertible_to<std::ranges::range_reference_t<R>, std::string_view>;

// Names in recording order, with membership answered by a set.
class NameList {
  public:
    NameList() = default;
    NameList(std::initializer_list<std::string> names) { assign(names); }

    using const_iterator = std::vector<std::string>::const_iterator;
    const_iterator begin() const { return names_.begin(); }
    const_iterator end() const { return names_.end(); }
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    const std::string& operator[](std::size_t i) const { return names_[i]; }
    const std::vector<std::string>& items() const { return names_; }

    bool contains(const std::string& name) const { return members_.count(name) != 0; }
    // Appends the name unless it is already listed; tells whether it appended.
    bool append_unique(const std::string& name);
    // Replaces the whole list, keeping the order given.
    template <NameCollection R>
    void assign(const R& names) {
        clear();
        for (auto&& name : names) append(std::string(std::string_view(name)));
    }
    void clear();
    // Ascending by character code, in place.
    void sort();
    std::size_t distinct_count() const { return members_.size(); }

    Json to_json() const;

  private:
    void append(std::string name);

    std::vector<std::string> names_;
    std::unordered_set<std::string> members_;
};

// Source-to-destination mappings with at most one entry per source name, indexed by
// source and by destination name.
class SrcToDestList {
  public:
    using const_iterator = std::vector<SrcToDest>::const_iterator;
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const SrcToDest& operator[](std::size_t i) const { return entries_[i]; }

    // Appends dest to the entry of src (even when it lists dest already), or appends a
    // new entry for src.
    void add(const std::string& src, const std::string& dest);
    // The entry of src; nullptr when there is none.
    const SrcToDest* find(const std::string& src) const;
    // Whether any entry lists dest among its destinations.
    bool has_dest(const std::string& dest) const;
    // The source of every entry that lists dest, in list order, each once.
    std::vector<std::string> sources_of(const std::string& dest) const;
    // Replaces the destinations of the entry at position.
    void replace_dest_pkg(std::size_t position, std::vector<std::string> dest_pkg);
    void clear();

    Json to_json() const;

  private:
    void index_dest(const std::string& dest, std::size_t position);

    std::vector<SrcToDest> entries_;
    std::unordered_map<std::string, std::size_t> by_source_;
    // Destination name -> positions of the entries listing it, with how often each does.
    std::unordered_map<std::string, std::map<std::size_t, int>> by_dest_;
};

// Error entries in the order first recorded. Entries are only appended and extended, so
// the indexes by position stay valid; the fields that identify an entry never change.
class ErrorInformationList {
  public:
    using const_iterator = std::vector<ErrorInformation>::const_iterator;
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const ErrorInformation& operator[](std::size_t i) const { return entries_[i]; }

    // Extends the first entry of the same type, source and destination with ", " and the
    // details (its level stays), or appends the entry.
    void merge_or_append(ErrorInformation entry);
    // Extends the first REQUIRE_MISSING entry of src (whatever its destination and level)
    // with ", " and the detail, or appends a new one of level HIGH.
    void extend_require_missing(const std::string& src, const std::string& detail);
    void append(ErrorInformation entry);
    // Every entry whose source or destination is name takes the level.
    void set_level(const std::string& name, int level);

    Json to_json() const;

  private:
    static std::string key(const std::string& type, const std::string& src,
                           const std::string& dest);

    std::vector<ErrorInformation> entries_;
    std::unordered_map<std::string, std::size_t> by_key_;
    std::unordered_map<std::string, std::size_t> require_missing_by_src_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_name_;
};

// Named options of add_error_information.
struct ErrorOptions {
    std::string src_pkg_name;
    std::string dest_pkg_name;
    std::string conflict_details;
    std::string conflict_type = VerdictConstants::REQUIRE_MISSING;
    int level = VerdictConstants::HIGH;
};

// Named options of add_pkg_info.
struct PkgInfoOptions {
    std::string pkg_name;
    std::string url;
    std::string digest;
    std::int64_t size_installed = 0;
    std::int64_t size_package = 0;
    std::int64_t size_archive = 0;
};

using ProvidePairs = std::vector<std::pair<std::string, std::string>>;

class AuditVerdictRecord : public VerdictConstants {
  public:
    AuditVerdictRecord() = default;

    // Recording of fates and error entries.
    void add_delete_pkg_reason(const std::string& pkg_name, const std::string& detail);
    void add_src_to_dest_pkg(const std::string& src_pkg_name, const std::string& dest_pkg_name);
    void add_src_reserve_pkg(std::string_view pkg_name) {
        append_stripped(src_reserve_pkg, pkg_name);
    }
    template <NameCollection R>
    void add_src_reserve_pkg(const R& names) {
        for (auto&& name : names) add_src_reserve_pkg(std::string_view(name));
    }
    void add_src_to_kzpkgs_pkg(const std::string& src_pkg_name, const std::string& dest_pkg_name);
    void add_require_missing(const std::string& require, const std::string& pkg_name,
                             const std::string& provide_pkg);
    void add_require_conflict(const std::string& require, const std::string& provide,
                              const std::string& pkg_name, const std::string& provide_pkg);
    void add_file_conflict(const std::string& src_pkg_name, const std::string& dest_pkg_name,
                           const std::string& conflict_files);
    void add_error_information(ErrorOptions options = {});
    void add_provide_provide_conflict(const std::string& src_pkg_name,
                                      const std::string& dest_pkg_name,
                                      const ProvidePairs& conflict_details);
    void add_provide_conflict_conflict(const std::string& src_pkg_name,
                                       const std::string& dest_pkg_name,
                                       const std::string& conflict_details, bool exchange = false);
    void add_provide_conflict_conflict(const std::string& src_pkg_name,
                                       const std::string& dest_pkg_name,
                                       const ProvidePairs& conflict_details, bool exchange = false);
    void add_dest_extra_install_pkg(std::string_view pkg_name);
    void add_src_swap_pkg(std::string_view pkg_name) { append_stripped(src_swap_pkg, pkg_name); }
    template <NameCollection R>
    void add_src_swap_pkg(const R& names) {
        for (auto&& name : names) add_src_swap_pkg(std::string_view(name));
    }
    void add_src_pre_delete_pkg(std::string_view pkg_name) {
        append_stripped(src_pre_delete_pkg, pkg_name);
    }
    template <NameCollection R>
    void add_src_pre_delete_pkg(const R& names) {
        for (auto&& name : names) add_src_pre_delete_pkg(std::string_view(name));
    }
    void add_src_post_delete_pkg(std::string_view pkg_name) {
        append_stripped(src_post_delete_pkg, pkg_name);
    }
    template <NameCollection R>
    void add_src_post_delete_pkg(const R& names) {
        for (auto&& name : names) add_src_post_delete_pkg(std::string_view(name));
    }

    // Summary, counts, levels, upgrade lookups and download records.
    //
    // src_base_info is the field map of the collection base-information record; its
    // ip_address (or ip), os_name and arch are copied. A missing field raises KeyError.
    void set_summary(double start_time, const Json& src_base_info,
                     const std::string& target_os_name, const std::string& job_id);
    bool is_upgrade_pkg(const std::string& pkg_name) const;
    // The destination list of the source's mapping itself; an empty list when none.
    const std::vector<std::string>& get_upgrade_pkg(const std::string& pkg_name) const;
    void set_error_level(const std::string& pkg_name, int level) {
        error_information.set_level(pkg_name, level);
    }
    template <NameCollection R>
    void set_error_level(const R& names, int level) {
        for (auto&& name : names)
            error_information.set_level(std::string(std::string_view(name)), level);
    }
    void count_pkg_info(std::int64_t src_pkg_num, std::int64_t dest_pkg_num);
    void add_pkg_info(PkgInfoOptions options = {});

    Json to_json() const;

    Summary summary;
    Count count_info;
    ErrorInformationList error_information;
    NameList src_reserve_pkg;
    NameList src_pre_delete_pkg;
    NameList src_post_delete_pkg;
    NameList src_swap_pkg;
    SrcToDestList src_to_dest_pkg;
    SrcToDestList src_to_kzpkgs_pkg;
    NameList dest_extra_install_pkg;
    runtime::InsertionOrderedMap<std::string> src_delete_pkg_reason;
    // [source package name, destination package name]; the audit's mapping step appends.
    std::vector<std::pair<std::string, std::string>> dest_low_version_pkg;
    runtime::InsertionOrderedMap<PackageInfo> dest_pkg_url;

  private:
    static void append_stripped(NameList& list, std::string_view name);
};

}  // namespace vorn::audit_verdict_record
