#pragma once
// The Python 3 source parser: the interpreter's own grammar (embedded CPython, ast.parse),
// so scripts are read exactly as the interpreter would read them. The interpreter is
// started once per process, on first use, without installing any signal handler, and
// stays up until the process ends; any thread may call.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::runtime {

struct PythonImportScan {
    enum class Outcome {
        parsed,        // the text parsed; modules holds its imports
        syntax_error,  // the text is not valid Python 3 (a bad indentation included)
        other_error,   // the parser failed for another reason (null byte, nesting depth, ...)
    };
    Outcome outcome = Outcome::parsed;
    // One entry per plain-import alias (the full dotted module name, alias ignored) and
    // one per from-import (its module without the leading dots of a relative import; no
    // value for "from . import x"), in the order a walk of the whole tree meets them.
    // Empty unless the text parsed.
    std::vector<std::optional<std::string>> modules;
    // The failure's own description, e.g. "invalid syntax (<unknown>, line 1)".
    std::string error_text;
};

// Parses UTF-8 text as Python 3 source and collects the module names of its import
// statements at every depth. Text that is not valid UTF-8 is an other_error.
PythonImportScan scan_python_imports(std::string_view source);

}  // namespace vorn::runtime
