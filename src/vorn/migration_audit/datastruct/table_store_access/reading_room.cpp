#include "vorn/migration_audit/datastruct/table_store_access/reading_room.hpp"

#include <filesystem>

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/memory_room.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::table_store_access {

namespace sql = runtime::sql;

namespace {

// A number read as text takes at most this many digits.
constexpr std::uint64_t kNumberDigits = 20;

}  // namespace

std::uint64_t memory_to_hold(std::int64_t rows, std::size_t width, std::size_t read,
                             std::uint64_t value_bytes) {
    // Per row: the row object and its slot in the vectors that hold it while it is read
    // (doubled for their growth), one value slot per declared column, the heap block of
    // each read value too long to sit in its slot, and its entries in the indexes by name
    // and by key. The indexes copy the names they are keyed by, so the values count twice.
    const std::uint64_t per_row = 320 + width * sizeof(sql::Value) + read * 32;
    return static_cast<std::uint64_t>(rows < 0 ? 0 : rows) * per_row + 2 * value_bytes;
}

void require_room_to_read(table_store_link::Session& session, const sql::Select& select,
                          const std::string& source) {
    const std::string& path = session.engine().path();
    const std::size_t read = select.read_columns().size();
    const std::size_t width = select.table_rows() ? select.table->columns.size() : read;
    const std::int64_t rows = session.count(select);
    const runtime::MemoryRoom room = runtime::memory_room();
    // The values of a table are stored in the file, numbers apart, which its text may
    // spell longer than they are stored.
    std::error_code error;
    const std::uint64_t file_bytes = std::filesystem::file_size(path, error);
    const std::uint64_t stored_at_most =
        (error ? 0 : file_bytes) + static_cast<std::uint64_t>(rows) * read * kNumberDigits;
    if (!error && memory_to_hold(rows, width, read, stored_at_most) <= room.bytes) return;
    const sql::StoredSize size = session.stored_size(select);
    const std::string shortfall =
        runtime::room_shortfall(memory_to_hold(size.rows, width, read, size.value_bytes), room);
    if (shortfall.empty()) return;
    throw BaseCustomException((source.empty() ? path : source) + ": the " + select.table->name +
                              " rows of " + runtime::basename(path) +
                              " are too large to read: the columns the check reads need " +
                              shortfall);
}

}  // namespace vorn::table_store_access
