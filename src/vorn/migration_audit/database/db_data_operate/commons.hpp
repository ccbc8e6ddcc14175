#pragma once
// Small stateless helpers that the knowledge-base data operations share: the package file
// name of a package, the most frequent package key, and the plain form of a Java member
// description of the API-difference knowledge base.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::commons {

// The stripped name with ".rpm" appended unless it already ends with it; "" for no name,
// an empty one or one of white space only.
std::string decorate_software(const std::optional<std::string>& software);

// The element that first reaches the highest count while the list is read from the front.
// An empty list raises std::out_of_range.
std::int64_t get_max_count_element(const std::vector<std::int64_t>& obj_list);

// Reduces HTML mark-up and JVM descriptors to a plain dotted member signature. A text with
// a span element but without "</b>", "&#160" or "</span>" raises runtime::ValueError.
std::string remove_html_label(const std::string& content);

// remove_html_label, or no value after a warning for a text that it cannot reduce, so
// that one malformed description in the knowledge base does not end a whole lookup.
std::optional<std::string> remove_html_label_or_warn(const std::string& content);

}  // namespace vorn::commons
