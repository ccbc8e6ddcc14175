#pragma once
// The value types the package audit passes between its steps: shared version triples,
// require triples, provides indexes, destination package records, the path index and
// name sets that iterate in insertion order.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/ordered_map.hpp"
#include "vorn/runtime/rpm_version.hpp"

namespace vorn::pkg_audit {

using runtime::Json;
using runtime::VersionMap;
using runtime::VersionParts;

// A version triple shared by every holder: the comparison normalises it in place and every
// index, record and caller that holds it sees the change.
using SharedEvr = std::shared_ptr<VersionMap>;

// The text after the last "/" (the whole text when there is none): the name under which a
// provide is indexed and by which a file require meets a provide.
inline std::string last_path_component(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

inline bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

inline SharedEvr make_evr(VersionMap evr = {}) {
    return std::make_shared<VersionMap>(std::move(evr));
}

// Name, operator text and version triple of a require, conflict or recommend.
struct RequireTriple {
    std::string name;
    std::string symbol;
    SharedEvr version;

    // Equal by value, the versions as they stand now.
    bool operator==(const RequireTriple& other) const {
        return name == other.name && symbol == other.symbol && *version == *other.version;
    }
};

// [provide name, version triple] of a destination package.
struct ProvidePair {
    std::string name;
    SharedEvr version;
};

// [version triple, package name] of a provides index.
struct ProvideEntry {
    SharedEvr version;
    std::string pkg_name;
};

// One element of a reason tuple: a text, a package key or a require triple (held, not
// copied, so that a later normalisation of its version shows in the reason too).
using ReasonValue = std::variant<std::string, std::int64_t, RequireTriple>;
using ReasonTuple = std::vector<ReasonValue>;
bool same_reason(const ReasonTuple& left, const ReasonTuple& right);
// Equal for reasons that same_reason finds equal, now and after any later comparison has
// normalised a held version triple in place: it leaves out what a comparison may change
// (epoch and release) and keeps the rest.
std::size_t reason_hash(const ReasonTuple& reason);
Json reason_json(const ReasonTuple& reason);

// The reasons recorded under one package: each once, in the order first recorded. A
// package with tens of thousands of requires records as many reasons, so the test for an
// equal one looks only at the recorded reasons of equal reason_hash instead of the list.
class ReasonList {
  public:
    ReasonList() = default;
    ReasonList(std::initializer_list<ReasonTuple> reasons) {
        for (const auto& reason : reasons) add(reason);
    }

    // Appends the reason unless an equal one is recorded; tells whether it was appended.
    bool add(ReasonTuple reason);

    using const_iterator = std::vector<ReasonTuple>::const_iterator;
    const_iterator begin() const { return reasons_.begin(); }
    const_iterator end() const { return reasons_.end(); }
    std::size_t size() const { return reasons_.size(); }
    bool empty() const { return reasons_.empty(); }
    const ReasonTuple& front() const { return reasons_.front(); }
    const ReasonTuple& operator[](std::size_t i) const { return reasons_[i]; }

  private:
    std::vector<ReasonTuple> reasons_;
    std::unordered_multimap<std::size_t, std::size_t> positions_;  // reason_hash -> index
};

// Base name of a provide (text after its last "/") -> its providers, in the order added.
// A working index may be laid over a base index: it answers with the base's providers
// first and then its own, and keeps its additions apart, so that trying out a package
// addition neither copies nor changes the audit's own index. The base must outlive the
// layer and must not change while the layer is asked.
class ProvidesIndex {
  public:
    using Entries = std::vector<ProvideEntry>;

    ProvidesIndex() = default;
    static ProvidesIndex over(const ProvidesIndex& base) {
        ProvidesIndex layer;
        layer.base_ = &base;
        return layer;
    }

    void add(const std::string& name, ProvideEntry entry) {
        own_.try_emplace(name, {}).push_back(std::move(entry));
    }
    // The first provider under the name, base first, that `accept` takes; null if none.
    template <class Accept>
    const ProvideEntry* first_of(const std::string& name, Accept&& accept) const {
        if (base_) {
            if (const ProvideEntry* found = base_->first_of(name, accept)) return found;
        }
        if (const Entries* entries = own_.find(name)) {
            for (const auto& entry : *entries)
                if (accept(entry)) return &entry;
        }
        return nullptr;
    }

    // What the index holds itself (all it holds when it has no base), in the order added.
    const Entries* find(const std::string& name) const { return own_.find(name); }
    const Entries& at(const std::string& name) const { return own_.at(name); }
    bool contains(const std::string& name) const { return own_.contains(name); }
    std::size_t size() const { return own_.size(); }
    bool empty() const { return own_.empty(); }
    auto begin() const { return own_.begin(); }
    auto end() const { return own_.end(); }
    void clear() { own_.clear(); }

  private:
    const ProvidesIndex* base_ = nullptr;
    runtime::OrderedMap<Entries> own_;
};

// Names that iterate in the order first added, with constant-time membership.
class NameSet {
  public:
    using const_iterator = std::vector<std::string>::const_iterator;
    const_iterator begin() const { return names_.begin(); }
    const_iterator end() const { return names_.end(); }
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    bool contains(const std::string& name) const { return members_.count(name) != 0; }
    // Tells whether the name was new.
    bool add(const std::string& name) {
        if (!members_.insert(name).second) return false;
        names_.push_back(name);
        return true;
    }
    template <class Names>
    void update(const Names& names) {
        for (const auto& name : names) add(name);
    }
    const std::vector<std::string>& items() const { return names_; }

  private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> members_;
};

// Whole-path membership of file paths: a path is found exactly when it was added.
class Trie {
  public:
    void add(const std::string& path) { paths_.insert(path); }
    void add(const std::vector<std::string>& paths) { paths_.insert(paths.begin(), paths.end()); }
    void add(const Json& paths);
    bool search(const std::string& path) const { return paths_.count(path) != 0; }
    std::size_t size() const { return paths_.size(); }

  private:
    std::unordered_set<std::string> paths_;
};

// A destination package loaded from a primary database (and the filelists database beside
// it). Its JSON form has the fields and the order of a collected package record, so the
// debug file of destination data reads like the collection result.
struct DestPackageRecord {
    explicit DestPackageRecord(std::string pkg_name) : src_pkg_name(std::move(pkg_name)) {}

    std::string src_pkg_name;
    // The columns the checks read; the debug file reads the row's others from where it lies.
    Json pkg_info = Json::object();
    // Where the package's row lies: no path for a record that comes from no database.
    std::int64_t pkg_key = 0;
    std::string primary_db_path;
    std::vector<ProvidePair> binpkg_offers;
    std::vector<RequireTriple> rpm_conflicts;
    std::vector<RequireTriple> rpm_requires;
    std::vector<RequireTriple> rpm_recommends;
    std::vector<std::string> core_paths;
    std::vector<std::string> files;

    // Each path stripped; empty ones, ones holding "(contains no files)" and repeats skipped.
    void add_files(const std::vector<std::string>& paths);
    // The package's "name" column; "" when there is none.
    std::string short_name() const;
    Json to_json() const;

  private:
    std::unordered_set<std::string> file_set_;
};

// Destination package file name -> record, in load order.
using DestPackageMap = runtime::OrderedMap<DestPackageRecord>;

}  // namespace vorn::pkg_audit
