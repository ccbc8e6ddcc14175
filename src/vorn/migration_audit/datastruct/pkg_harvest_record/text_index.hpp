#pragma once
// Answers "is this text already there?" for a JSON array of texts (its elements) or a
// JSON object (its keys) without scanning it, so that filling a package with tens of
// thousands of files stays linear.
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "vorn/runtime/json_text.hpp"

namespace vorn::pkg_harvest_record {

class TextIndex {
  public:
    // Elements or keys appended since the last call are indexed first, so a caller that
    // only appends needs no further call. A caller that changes the container in any
    // other way must reset() the index.
    bool contains(const runtime::Json& container, std::string_view text);
    void reset();

  private:
    void catch_up(const runtime::Json& container);
    static const std::string* text_at(const runtime::Json& container, std::size_t position);

    // Hash of a text -> its position in the container; positions stay valid in a copy of
    // the record, so the index can be copied with it.
    std::unordered_multimap<std::size_t, std::size_t> positions_;
    std::size_t indexed_ = 0;
};

}  // namespace vorn::pkg_harvest_record
