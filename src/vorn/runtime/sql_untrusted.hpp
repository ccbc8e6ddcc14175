#pragma once
// What a SQLite file that comes from outside may not hold before its tables are read.
// Reading a row computes a generated column, runs the query of a view or of a virtual
// table, and copies a column's default into every row stored before that column was
// added: a small file could make each row huge. Stored values are bounded by the file's
// own size, which the caller limits. Triggers are allowed: real repository databases
// carry some, and they run only on writes, which a read-only connection never makes.
#include <string>

namespace vorn::runtime::sql {

// The longest column default accepted (a real one is a word such as FALSE).
inline constexpr std::size_t kMaxDefaultLength = 32;

// Why the file at path must not be read: the first view, virtual table, generated
// column or long default of its schema, or the database error that reading its schema
// raised; "" when it may be read.
std::string untrusted_schema_fault(const std::string& path);

}  // namespace vorn::runtime::sql
