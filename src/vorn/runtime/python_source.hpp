#pragma once
// The Python 3 source parser: the interpreter's own grammar (embedded CPython, ast.parse),
// so scripts are read exactly as the interpreter would read them. The interpreter is
// started once per process, on first use, without installing any signal handler, and
// stays up until the process ends; any thread may call.
#include <cstdint>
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

// The largest file the import scan reads. Its text is held several times over before it
// is parsed, and no parse of a larger module would fit in the memory one parse may take
// (at most 1 GiB; real modules take 60 to 170 bytes per byte of source, plain data at
// least 6). Raises ValueError naming path for a larger file.
inline constexpr std::uint64_t kMaxPythonSource = std::uint64_t{64} << 20;
void require_scannable_python_size(const std::string& path);

// Parses UTF-8 text as Python 3 source and collects the module names of its import
// statements at every depth. Text that is not valid UTF-8 is an other_error.
PythonImportScan scan_python_imports(std::string_view source);

}  // namespace vorn::runtime
