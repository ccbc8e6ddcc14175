#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "vorn/runtime/python_source.hpp"

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/program_files.hpp"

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
            // Let every thread take the lock through PyGILState_Ensure from now on.
            PyEval_SaveThread();
        } else {
            GilScope gil;
            load_scanner();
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

PythonImportScan scan_python_imports(std::string_view source) {
    Interpreter& interpreter = Interpreter::instance();
    GilScope gil;
    PythonImportScan scan;
    PyRef text(
        PyUnicode_DecodeUTF8(source.data(), static_cast<Py_ssize_t>(source.size()), "strict"));
    PyRef names(text ? PyObject_CallOneArg(interpreter.scanner(), text.get()) : nullptr);
    if (!names) {
        auto [syntax, description] = take_error();
        scan.outcome = syntax ? PythonImportScan::Outcome::syntax_error
                              : PythonImportScan::Outcome::other_error;
        scan.error_text = std::move(description);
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
