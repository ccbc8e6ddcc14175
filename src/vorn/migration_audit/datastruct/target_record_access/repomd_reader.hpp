#pragma once
// Event-driven reading of a repository index (repomd.xml).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "vorn/migration_audit/datastruct/target_record_access.hpp"

namespace vorn::target_record_access {

// Hands every element to on_end once its end tag has been read, in document order,
// before reading on. Text that is not well-formed XML raises runtime::ValueError; an
// error raised by on_end ends the reading and propagates.
void read_xml_elements(const std::string& path,
                       const std::function<void(const XmlElement&)>& on_end);

// The location entries of the index at path (elements whose name holds "location"), in
// document order of their end tags. Raises as read_xml_elements.
std::vector<XmlElement> read_locations(const std::string& path);

// Whether a trimmed attribute value of a location entry names a database to fetch.
bool names_database(const std::string& value);

// How many databases the location entries name, one per attribute that names one.
std::size_t database_count(const std::vector<XmlElement>& locations);

}  // namespace vorn::target_record_access
