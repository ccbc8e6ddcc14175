/*
 * Stores dotted names as paths of components in a tree of Node objects and answers whether a whole
 * name was stored. insert walks or creates one child per component and marks the last node as an
 * end. search follows the same path and also requires that mark, so a stored prefix alone does not
 * match. text renders the tree as JSON, each node an object keyed by component, with "record_end":
 * true wherever a name ends.
 */
#include "vorn/migration_audit/tool/trie.hpp"

#include <unordered_map>
#include <vector>

#include "vorn/runtime/text.hpp"

namespace vorn::trie {

// The end-of-name marker is kept apart from the components, so a component spelled
// like the marker is still a component; the text form shows both under that key, in
// the order they were first added.
struct Trie::Node {
    struct Entry {
        bool is_marker;
        std::string key;
        std::shared_ptr<Node> child;
    };
    std::vector<Entry> entries;
    // Maps a component to its position in entries, giving hashed lookup while entries keep
    // first-insertion order for to_json.
    std::unordered_map<std::string, std::size_t> index;
    bool ends_name = false;

    Node* find(const std::string& component) const {
        const auto it = index.find(component);
        return it == index.end() ? nullptr : entries[it->second].child.get();
    }

    Node* add(const std::string& component) {
        if (Node* existing = find(component)) return existing;
        // The position is recorded before push_back, so it is exactly the new entry's index.
        index.emplace(component, entries.size());
        entries.push_back({false, component, std::make_shared<Node>()});
        return entries.back().child.get();
    }

    void mark_end() {
        // Prevents a second marker entry when the same name is inserted twice.
        if (ends_name) return;
        ends_name = true;
        entries.push_back({true, "record_end", nullptr});
    }

    runtime::Json to_json() const {
        runtime::Json object = runtime::Json::object();
        for (const auto& entry : entries) {
            if (entry.is_marker) {
                // The marker is written at its own place in entries, so it sits among the
                // components in the order that name ending was first added.
                object["record_end"] = true;
            } else {
                object[entry.key] = entry.child->to_json();
            }
        }
        return object;
    }
};

Trie::Trie() : root_(std::make_shared<Node>()) {}

void Trie::insert(const std::string& package) {
    Node* node = root_.get();
    // Inserting "a.b" and then "a" makes the "a" node both an inner node and an end.
    for (const auto& component : runtime::split(package, ".")) node = node->add(component);
    node->mark_end();
}

bool Trie::search(const std::string& package) const {
    const Node* node = root_.get();
    for (const auto& component : runtime::split(package, ".")) {
        node = node->find(component);
        if (!node) return false;
    }
    // A node reached only as a prefix, such as "a" after inserting just "a.b", gives false here.
    return node->ends_name;
}

std::string Trie::text() const {
    return runtime::dumps(root_->to_json(), {.ensure_ascii = false});
}

}  // namespace vorn::trie
