#pragma once
// A set of dotted names (Java package names) split at every ".", answering whether a
// given name was stored as a whole.
#include <memory>
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::trie {

class Trie {
public:
    Trie();
    void insert(const std::string& package);
    bool search(const std::string& package) const;
    // {"a": {"b": {"record_end": true}}}
    std::string text() const;

private:
    struct Node;
    std::shared_ptr<Node> root_;
};

}  // namespace vorn::trie
