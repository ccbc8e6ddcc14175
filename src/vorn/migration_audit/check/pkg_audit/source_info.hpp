#pragma once
// Reading the package information of a collected source record the way the mapping does,
// so that every step sees the same name and version of an installed package.
#include <optional>
#include <string>

#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

namespace vorn::pkg_audit {

// A field of the record's information: absent or null gives none, a value that is no text
// its JSON text.
std::optional<std::string> source_info_text(const pkg_harvest_record::PkgHarvestRecord& record,
                                            const char* key);

// The information's "Name" when it is text; "" when the record has no information or the
// name is absent or no text.
std::string source_name(const pkg_harvest_record::PkgHarvestRecord& record);

}  // namespace vorn::pkg_audit
