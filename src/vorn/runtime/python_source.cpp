#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "vorn/runtime/python_source.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/memory_room.hpp"
#include "vorn/runtime/program_files.hpp"
#include "vorn/runtime/python_memory.hpp"

namespace vorn::runtime {

namespace {

// Imports are statements, and statements stand only in these list fields (of modules,
// functions, classes, compound statements, exception handlers and match cases), so the
// walk reaches every import at any depth without visiting a single expression.
constexpr const char* kScanner = R"(
import ast as _ast

_STATEMENT_LISTS = ("body", "orelse", "finalbody", "handlers", "cases")

def scan(text):
    names = []
    pending = [_ast.parse(text)]
    while pending:
        node = pending.pop()
        if isinstance(node, _ast.Import):
            for alias in node.names:
                names.append(alias.name)
        elif isinstance(node, _ast.ImportFrom):
            names.append(node.module)
        for field in _STATEMENT_LISTS:
            children = getattr(node, field, None)
            if children:
                pending.extend(children)
    return names
)";

// Owns one reference.
class PyRef {
  public:
    explicit PyRef(PyObject* object = nullptr) : object_(object) {}
    ~PyRef() { Py_XDECREF(object_); }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    PyObject* object_;
};

// Holds the global interpreter lock for one scope.
class GilScope {
  public:
    GilScope() : state_(PyGILState_Ensure()) {}
    ~GilScope() { PyGILState_Release(state_); }
    GilScope(const GilScope&) = delete;
    GilScope& operator=(const GilScope&) = delete;

  private:
    PyGILState_STATE state_;
};

std::string text_of(PyObject* object) {
    if (object == nullptr) return {};
    PyRef text(PyObject_Str(object));
    if (!text) {
        PyErr_Clear();
        return {};
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (data == nullptr) {
        PyErr_Clear();
        return {};
    }
    return std::string(data, static_cast<std::size_t>(size));
}

// The pending Python error as (is a syntax error, description); clears it.
std::pair<bool, std::string> take_error() {
    bool syntax = PyErr_ExceptionMatches(PyExc_SyntaxError) != 0;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef owned_type(type), owned_value(value), owned_traceback(traceback);
    return {syntax, text_of(value)};
}

// The most one parse may take: real modules of several megabytes need a few hundred
// megabytes; half of what the process may still take leaves room for everything else.
constexpr std::uint64_t kParseBudget = std::uint64_t{1} << 30;

// Called with the interpreter's lock held, which guards the last answer: finding the room
// reads several files, and a scan of many small modules asks for each of them.
std::uint64_t parse_budget() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point found_at;
    static std::uint64_t budget = 0;
    const Clock::time_point now = Clock::now();
    if (budget == 0 || now - found_at > std::chrono::seconds(1)) {
        budget = std::min(kParseBudget, memory_room().bytes / 2);
        found_at = now;
    }
    return budget;
}

bool is_name_byte(unsigned char c) {
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') ||
           ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The parser builds a dotted module name ("a.b.c") of an import by joining it anew at
// every dot and keeps each partial name, so one name of n parts costs the sum of its
// prefixes: a 200 KB line "import a.a.a..." would take ten gigabytes and minutes. This
// is that sum over the dotted names that follow "import" or "from" up to the end of
// their statement (blanks and line continuations around a dot included, as the grammar
// allows), counted without parsing; ordinary code stays far below the limit. Attribute
// chains in expressions cost the parser only a node per part and are not counted.
constexpr std::uint64_t kMaxDottedPrefixes = 64ull << 20;

std::uint64_t dotted_prefix_total(std::string_view text) {
    enum class State { none, name, name_then_blank, dot } state = State::none;
    std::uint64_t total = 0, length = 0;
    std::size_t word_start = 0;
    bool in_import = false;
    for (std::size_t i = 0; i < text.size() && total <= kMaxDottedPrefixes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (state == State::name && !is_name_byte(c)) {
            const std::string_view word = text.substr(word_start, i - word_start);
            if (word == "import" || word == "from") {
                in_import = true;
                state = State::none;
            }
        }
        bool blank = c == ' ' || c == '\t' || c == '\f';
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            blank = true;
            ++i;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
        if (is_name_byte(c)) {
            if (state != State::name) word_start = i;
            length = state == State::none || state == State::name_then_blank ? 1 : length + 1;
            state = State::name;
        } else if (blank) {
            if (state == State::name) state = State::name_then_blank;
        } else if (c == '.' && (state == State::name || state == State::name_then_blank)) {
            if (in_import) total += length;
            ++length;
            state = State::dot;
        } else {
            if (c == '\n' || c == '\r' || c == ';') in_import = false;
            state = State::none;
        }
    }
    return total;
}

// The process's interpreter: started on first use, never finalised, since modules that
// it imported may be needed again until the process ends.
class Interpreter {
  public:
    static Interpreter& instance() {
        static Interpreter interpreter;
        return interpreter;
    }

    PyObject* scanner() const { return scanner_; }

  private:
    Interpreter() {
        if (!Py_IsInitialized()) {
            PyConfig config;
            // Isolated: no environment variables, no user site, no current directory on
            // the module path, so the host's Python settings cannot change the parser.
            PyConfig_InitIsolatedConfig(&config);
            config.install_signal_handlers = 0;
            config.site_import = 0;
            config.write_bytecode = 0;
            PyStatus status = PyStatus_Ok();
            if (linked_statically()) {
                // The release executable holds the interpreter and ships the few standard
                // modules the parser needs; no Python of the host is read.
                // Naming the executable keeps the interpreter from searching PATH for
                // one of its own.
                const std::string home = release_data_dir() + "/python";
                const std::string executable = executable_path();
                status = PyConfig_SetBytesString(&config, &config.home, home.c_str());
                if (!PyStatus_Exception(status))
                    status =
                        PyConfig_SetBytesString(&config, &config.executable, executable.c_str());
            }
            if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
            PyConfig_Clear(&config);
            if (PyStatus_Exception(status)) {
                throw ValueError(std::string("cannot start the Python parser: ") +
                                 (status.err_msg ? status.err_msg : "unknown failure"));
            }
            load_scanner();
            python_memory::install();
            // Let every thread take the lock through PyGILState_Ensure from now on.
            PyEval_SaveThread();
        } else {
            GilScope gil;
            load_scanner();
            python_memory::install();
        }
    }

    void load_scanner() {
        PyRef globals(PyDict_New());
        PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
        PyRef result(PyRun_String(kScanner, Py_file_input, globals.get(), globals.get()));
        if (!result) {
            auto [syntax, text] = take_error();
            throw ValueError("cannot load the Python import scanner: " + text);
        }
        scanner_ = PyDict_GetItemString(globals.get(), "scan");
        Py_XINCREF(scanner_);
    }

    PyObject* scanner_ = nullptr;
};

}  // namespace

void require_scannable_python_size(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= kMaxPythonSource) return;
    throw ValueError(path + " is not scanned for imports: its " + memory_text(size) +
                     " are more than the " + memory_text(kMaxPythonSource) +
                     " the scan reads of one file");
}

PythonImportScan scan_python_imports(std::string_view source) {
    PythonImportScan scan;
    if (dotted_prefix_total(source) > kMaxDottedPrefixes) {
        scan.outcome = PythonImportScan::Outcome::other_error;
        scan.error_text =
            "not parsed: its dotted names are so long that parsing them would "
            "take more than " +
            memory_text(kMaxDottedPrefixes) + " for their parts alone";
        return scan;
    }
    Interpreter& interpreter = Interpreter::instance();
    GilScope gil;
    const std::uint64_t budget = parse_budget();
    python_memory::Budget bounded(budget);
    PyRef text(
        PyUnicode_DecodeUTF8(source.data(), static_cast<Py_ssize_t>(source.size()), "strict"));
    PyRef names(text ? PyObject_CallOneArg(interpreter.scanner(), text.get()) : nullptr);
    if (!names) {
        const bool memory = PyErr_ExceptionMatches(PyExc_MemoryError) != 0;
        auto [syntax, description] = take_error();
        scan.outcome = syntax ? PythonImportScan::Outcome::syntax_error
                              : PythonImportScan::Outcome::other_error;
        scan.error_text = memory ? "not parsed: parsing it needs more than " + memory_text(budget) +
                                       " of memory, the most one file may take"
                                 : std::move(description);
        return scan;
    }
    Py_ssize_t count = PyList_Size(names.get());
    scan.modules.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* name = PyList_GetItem(names.get(), i);  // borrowed
        if (name == Py_None) {
            scan.modules.emplace_back(std::nullopt);
            continue;
        }
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(name, &size);
        if (data == nullptr) {
            // A name made of lone surrogates cannot come out of valid UTF-8 source.
            PyErr_Clear();
            continue;
        }
        scan.modules.emplace_back(std::string(data, static_cast<std::size_t>(size)));
    }
    return scan;
}

}  // namespace vorn::runtime
