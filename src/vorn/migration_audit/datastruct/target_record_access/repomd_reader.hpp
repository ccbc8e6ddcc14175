#pragma once
// Event-driven reading of a repository index (repomd.xml).
#include <functional>
#include <string>

#include "vorn/migration_audit/datastruct/target_record_access.hpp"

namespace vorn::target_record_access {

// Hands every element to on_end once its end tag has been read, in document order,
// before reading on. Text that is not well-formed XML raises runtime::ValueError; an
// error raised by on_end ends the reading and propagates.
void read_xml_elements(const std::string& path,
                       const std::function<void(const XmlElement&)>& on_end);

}  // namespace vorn::target_record_access
