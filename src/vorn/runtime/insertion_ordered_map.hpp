#pragma once
// A map from text to value that iterates in the order keys were first inserted (as the
// result files list them) and still finds a key without walking the entries.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

template <typename Value>
class InsertionOrderedMap {
  public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    bool contains(const std::string& key) const { return positions_.count(key) != 0; }

    Value* find(const std::string& key) {
        auto it = positions_.find(key);
        return it == positions_.end() ? nullptr : &entries_[it->second].second;
    }
    const Value* find(const std::string& key) const {
        auto it = positions_.find(key);
        return it == positions_.end() ? nullptr : &entries_[it->second].second;
    }

    // Raises KeyError for a key that the map does not hold.
    Value& at(const std::string& key) {
        if (Value* value = find(key)) return *value;
        throw KeyError(key);
    }
    const Value& at(const std::string& key) const {
        if (const Value* value = find(key)) return *value;
        throw KeyError(key);
    }

    // A key already present keeps its place and takes the new value.
    Value& insert_or_assign(const std::string& key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        positions_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return entries_.back().second;
    }

    void clear() {
        entries_.clear();
        positions_.clear();
    }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace vorn::runtime
