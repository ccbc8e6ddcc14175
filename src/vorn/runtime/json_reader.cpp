// Builds JSON values from text without recursion and without copying nested values, so
// text from another machine costs memory in proportion to its size and a bounded stack
// depth, however it is shaped.
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::runtime {

namespace {

// One array or object whose members are still being read. An object's members wait in a
// plain vector: the object's own storage moves its entries by copying them when it grows,
// which for nested values means a deep copy, and it finds keys by a linear search.
struct OpenContainer {
    bool is_object = false;
    std::vector<Json> elements;
    std::vector<std::pair<std::string, Json>> members;
    std::unordered_map<std::string, std::size_t> positions;
    std::string key;

    Json close() {
        if (!is_object) return Json(std::move(elements));
        Json object = Json::object();
        auto& entries = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            object.get_ref<Json::object_t&>());
        entries.reserve(members.size());
        for (auto& [name, value] : members) entries.emplace_back(std::move(name), std::move(value));
        return object;
    }
};

class TreeBuilder {
  public:
    explicit TreeBuilder(const std::string& source) : source_(source) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    bool string(std::string& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return add(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& name) {
        open_.back().key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

    Json result() { return std::move(result_); }

  private:
    bool open(bool is_object) {
        if (open_.size() >= kMaxJsonDepth) {
            throw ValueError(source_ + ": JSON nested deeper than " +
                             std::to_string(kMaxJsonDepth) + " levels");
        }
        open_.emplace_back().is_object = is_object;
        return true;
    }

    bool close() {
        Json value = open_.back().close();
        open_.pop_back();
        return add(std::move(value));
    }

    bool add(Json value) {
        if (open_.empty()) {
            result_ = std::move(value);
            return true;
        }
        OpenContainer& top = open_.back();
        if (!top.is_object) {
            top.elements.push_back(std::move(value));
            return true;
        }
        // A repeated key keeps its first place and takes the last value.
        const auto [found, added] = top.positions.try_emplace(top.key, top.members.size());
        if (added) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.members[found->second].second = std::move(value);
        }
        return true;
    }

    std::string source_;
    std::vector<OpenContainer> open_;
    Json result_;
};

}  // namespace

Json loads(const std::string& text, const std::string& source) {
    TreeBuilder builder(source);
    Json::sax_parse(text, &builder);
    return builder.result();
}

}  // namespace vorn::runtime
