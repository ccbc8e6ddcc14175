#pragma once
// A map that keeps its entries in the order of first insertion and finds a key in
// constant time. Entries are never removed, and references to them stay valid while
// more are added, so callers may keep a reference to one record while filling others.
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

template <typename Value>
class OrderedMap {
  public:
    using value_type = std::pair<const std::string, Value>;
    using iterator = typename std::deque<value_type>::iterator;
    using const_iterator = typename std::deque<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(const OrderedMap& other) : entries_(other.entries_) { reindex(); }
    OrderedMap(OrderedMap&&) = default;
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            entries_ = other.entries_;
            reindex();
        }
        return *this;
    }
    OrderedMap& operator=(OrderedMap&&) = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(const std::string& key) const { return positions_.contains(key); }

    Value* find(const std::string& key) {
        const auto it = positions_.find(key);
        return it == positions_.end() ? nullptr : &entries_[it->second].second;
    }
    const Value* find(const std::string& key) const {
        const auto it = positions_.find(key);
        return it == positions_.end() ? nullptr : &entries_[it->second].second;
    }

    // The value under key; KeyError when there is none.
    Value& at(const std::string& key) {
        if (Value* value = find(key)) return *value;
        throw KeyError(key);
    }
    const Value& at(const std::string& key) const {
        if (const Value* value = find(key)) return *value;
        throw KeyError(key);
    }

    // Stores value under key: a new key goes to the end, an existing one keeps its place.
    Value& insert_or_assign(const std::string& key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        positions_.emplace(key, entries_.size());
        return entries_.emplace_back(key, std::move(value)).second;
    }

    // Adds value under key unless the key is there; returns the stored value either way.
    Value& try_emplace(const std::string& key, Value value) {
        if (Value* existing = find(key)) return *existing;
        positions_.emplace(key, entries_.size());
        return entries_.emplace_back(key, std::move(value)).second;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

  private:
    void reindex() {
        positions_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) positions_.emplace(entries_[i].first, i);
    }

    std::deque<value_type> entries_;
    std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace vorn::runtime
