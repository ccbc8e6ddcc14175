#pragma once
// Reads one top-level value, or the whole document, of a JSON knowledge-base file.
#include <optional>
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::doc_access {

class DocAccess {
  public:
    explicit DocAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // The whole document for no key or "", else the value of that top-level member; a
    // "/" in the key is part of it. Parses the file afresh on every call. A missing file
    // raises FileNotFoundError, bad JSON the parser's error, a missing member KeyError.
    runtime::Json read_value_by_key(const std::optional<std::string>& key = std::nullopt) const;

    std::string db_path;
};

}  // namespace vorn::doc_access
