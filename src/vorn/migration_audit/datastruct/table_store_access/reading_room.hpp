#pragma once
// Whether the process has the memory to hold a table's rows before they are read. A
// repository database is untrusted: each of its values may be megabytes long, and a
// small packed file may unpack to gigabytes of them.
#include <cstdint>
#include <string>

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_store_access {

// An upper bound of the memory that `rows` rows of `width` declared columns take as row
// objects and in the indexes built over them, when the `read` columns of them are read
// and their values hold `value_bytes` bytes.
std::uint64_t memory_to_hold(std::int64_t rows, std::size_t width, std::size_t read,
                             std::uint64_t value_bytes);

// Raises BaseCustomException "<source>: the <table> rows of <file> are too large to read:
// the columns the check reads need about ... of memory, and this process may take only ...
// more (<limit>)" when holding the selection's rows would take more memory than the
// process may still take; `source` names where the file comes from ("" names the file by
// its path). Only the selected columns are counted: the file's size bounds them first, so
// that their values are summed only for a file too large for that bound to pass.
void require_room_to_read(table_store_link::Session& session, const runtime::sql::Select& select,
                          const std::string& source);

}  // namespace vorn::table_store_access
