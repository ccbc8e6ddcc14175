/*
 * Checks an outside SQLite file's schema before its tables are read, and names the first object
 * that would make reading rows costly. untrusted_schema_fault runs schema_fault on a new
 * Connection and turns any database error into the reason; an empty string means no fault was
 * found.
 */
#include "vorn/runtime/sql_untrusted.hpp"

#include "vorn/runtime/sql_rows.hpp"

namespace vorn::runtime::sql {

namespace {

// NULL becomes an empty string, so a column without a default counts as length 0.
std::string text_of(const Value& value) {
    return as_text(value).value_or("");
}

std::string schema_fault(Connection& connection) {
    const auto objects =
        connection.rows("SELECT name, type FROM pragma_table_list WHERE schema = 'main'", {});
    for (const auto& object : objects) {
        const std::string name = text_of(object[0]);
        const std::string type = text_of(object[1]);
        if (type == "view") return "it holds the view " + name;
        if (type == "virtual") return "it holds the virtual table " + name;
        // hidden: 2 and 3 mark generated columns (virtual and stored).
        const auto columns = connection.rows(
            "SELECT name, dflt_value, hidden FROM pragma_table_xinfo(?)", {Value(name)});
        for (const auto& column : columns) {
            const std::string where = name + "." + text_of(column[0]);
            const auto hidden = as_integer(column[2]).value_or(0);
            if (hidden == 2 || hidden == 3) return "its column " + where + " is generated";
            if (text_of(column[1]).size() > kMaxDefaultLength)
                return "its column " + where + " has a default longer than " +
                       std::to_string(kMaxDefaultLength) + " characters";
        }
    }
    return {};
}

}  // namespace

std::string untrusted_schema_fault(const std::string& path) {
    try {
        // The file is only opened at the first statement, so a file that cannot be opened raises
        // inside this try.
        Connection connection(path);
        return schema_fault(connection);
    } catch (const DatabaseError& e) {
        return e.what();
    }
}

}  // namespace vorn::runtime::sql
