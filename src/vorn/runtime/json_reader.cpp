// Builds JSON values from text without recursion and without copying nested values, so
// text from another machine costs memory in proportion to its size and a bounded stack
// depth, however it is shaped. json_reading_cost (json_cost.cpp) bounds that memory
// beforehand and follows what is allocated here.
#include <algorithm>
#include <deque>
#include <numeric>
#include <utility>
#include <vector>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::runtime {

namespace {

using Members = std::vector<std::pair<const std::string, Json>>;

// The values of every array and object still being read wait in one list, each
// container's after those of the containers around it, and move into storage of exactly
// their number when the container closes: growing a vector per container would leave up
// to half of each one's storage unused, and its copy when it grows would hold three times
// the elements' size at once. The list grows in blocks and never copies what it holds.
class TreeBuilder {
  public:
    explicit TreeBuilder(const std::string& source) : source_(source) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    // Strings are copied, not taken: the parser's buffer has grown by doubling, so taking
    // it would keep up to twice the string's size, and the buffer is reused for the next.
    bool string(std::string& value) { return add(Json(value)); }
    bool binary(Json::binary_t& value) { return add(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& name) {
        keys_.emplace_back(name);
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
    struct Open {
        bool is_object;
        std::size_t first_value;
        std::size_t first_key;
    };

    bool open(bool is_object) {
        if (open_.size() >= kMaxJsonDepth) {
            throw ValueError(source_ + ": JSON nested deeper than " +
                             std::to_string(kMaxJsonDepth) + " levels");
        }
        open_.push_back({is_object, values_.size(), keys_.size()});
        return true;
    }

    bool close() {
        const Open top = open_.back();
        open_.pop_back();
        Json value = top.is_object ? close_object(top) : close_array(top);
        return add(std::move(value));
    }

    Json close_array(const Open& top) {
        Json array(Json::value_t::array);
        auto& elements = array.get_ref<Json::array_t&>();
        elements.reserve(values_.size() - top.first_value);
        std::move(values_.begin() + top.first_value, values_.end(), std::back_inserter(elements));
        values_.resize(top.first_value);
        return array;
    }

    // A repeated name keeps its first place and takes the last value. The names are
    // sorted by position rather than looked up in a hash table, which would hold a copy
    // of every name.
    Json close_object(const Open& top) {
        const std::size_t count = values_.size() - top.first_value;
        const auto name = [&](std::size_t i) -> const std::string& {
            return keys_[top.first_key + i];
        };
        const auto value = [&](std::size_t i) -> Json& { return values_[top.first_value + i]; };
        std::vector<bool> dropped;
        if (count > 1) {
            std::vector<std::size_t> order(count);
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return name(a) < name(b); });
            for (std::size_t run = 0, end = 0; run < count; run = end) {
                for (end = run + 1; end < count && name(order[end]) == name(order[run]);) ++end;
                if (end - run == 1) continue;
                if (dropped.empty()) dropped.assign(count, false);
                value(order[run]) = std::move(value(order[end - 1]));
                for (std::size_t k = run + 1; k < end; ++k) dropped[order[k]] = true;
            }
        }
        Json object(Json::value_t::object);
        auto& members = static_cast<Members&>(object.get_ref<Json::object_t&>());
        members.reserve(dropped.empty() ? count
                                        : static_cast<std::size_t>(
                                              std::count(dropped.begin(), dropped.end(), false)));
        for (std::size_t i = 0; i < count; ++i) {
            if (dropped.empty() || !dropped[i])
                members.emplace_back(std::move(keys_[top.first_key + i]), std::move(value(i)));
        }
        values_.resize(top.first_value);
        keys_.resize(top.first_key);
        return object;
    }

    bool add(Json value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else {
            values_.push_back(std::move(value));
        }
        return true;
    }

    std::string source_;
    std::vector<Open> open_;
    std::deque<Json> values_;
    std::deque<std::string> keys_;
    Json result_;
};

}  // namespace

Json loads(const std::string& text, const std::string& source) {
    TreeBuilder builder(source);
    Json::sax_parse(text, &builder);
    return builder.result();
}

}  // namespace vorn::runtime
