#pragma once
// The scanner for Python scripts: the top-level modules that a script imports from
// outside the standard library (PythonImport), and one analysed dependency per such
// module with the packages that provide it on both distributions (ScriptUsageScanner).
#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"
#include "vorn/migration_audit/datastruct/nested_reliant_record.hpp"
#include "vorn/migration_audit/pkg_scan/analysers/root_scanner.hpp"

namespace vorn::script_usage_scanner {

using host_store_broker::HostStoreBroker;
using nested_reliant_record::NestedReliantRecord;

// The text is not valid Python 3 source (a bad indentation included).
class PythonSyntaxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The parser failed for a reason other than the grammar.
class PythonParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PythonImport {
  public:
    // Module names as written; no value for a from-import without module ("from . import x").
    using RawImports = std::set<std::optional<std::string>>;
    // The whole script text, and the text of its import lines alone.
    using ContentsList = std::array<std::string, 2>;

    // The stripped lines of CONFIG_PATH/python/stdlib. A missing file raises
    // runtime::FileNotFoundError, another read failure runtime::OSError, text that is not
    // UTF-8 runtime::ValueError.
    static std::set<std::string> load_stdlib();
    // Reads the script (every line end read as a line feed) and builds the import-line
    // text: lines that begin with "import" as they are, lines that begin with "from" as a
    // plain import of their module path. Read and decoding failures are raised.
    static ContentsList get_contents_list(const std::string& file_name);
    // Adds the module names of every import statement of contents, at any depth; raises
    // PythonSyntaxError or PythonParseError, having added nothing.
    static void ast_parse(RawImports& raw_imports, std::string_view contents);
    // Parses the whole text, and the import-line text only when the whole text gave
    // nothing; parse failures are logged, never raised.
    RawImports get_raw_imports(const ContentsList& contents_list, const std::string& py_file) const;
    // The non-standard top-level modules the script imports, in no defined order; an
    // unreadable script gives a warning and an empty list.
    std::vector<std::string> get_imports(const std::string& py_file) const;
};

class ScriptUsageScanner : public root_scanner::RootScanner {
  public:
    static constexpr std::string_view analyser_type = "python_import";

    // True for analysis types that begin with "python_import".
    static bool is_owner(std::string_view analyser_type);
    // One record per distinct non-standard module of the scripts, followed by the records
    // of result; result itself when there are no scripts.
    std::vector<NestedReliantRecord> analyse(std::string_view analyse_type,
                                             const std::vector<std::string>& py_files,
                                             std::vector<NestedReliantRecord> result) const;
    // The record of one imported module with the packages that provide it in the source
    // and the destination distribution ("" where none does).
    static NestedReliantRecord module_record(const HostStoreBroker& broker,
                                             const std::string& name);
};

}  // namespace vorn::script_usage_scanner
