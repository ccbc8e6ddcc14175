// The imports of each package's Python scripts, and the Python modules it installs as
// package directories below "site-packages" with the package that owns each. Reading and
// parsing a script follow the software analysis's rules (the interpreter's own grammar);
// the collector keeps the standard-library names, which the analysis removes later.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/progress_bar.hpp"
#include "vorn/runtime/python_source.hpp"
#include "vorn/runtime/regex.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

namespace fs = std::filesystem;
using command::Command;
using logs::LOG;

// Matches "import " as a whole word anywhere in a line, so both "import x" and "from x import y"
// lines pass; the start of the line is tested afterwards.
const runtime::Regex kImportWord(R"(\bimport )");

// The lines of a text, each with its line end read as a line feed.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF counts as one line end and a lone CR as one too; each kept line ends with a
            // single line feed.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line + "\n");
            line.clear();
        } else {
            line += text[i];
        }
    }
    // A text that ends with a line end adds no empty last line; a last line without one is kept as
    // it is.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The Python version directory and module directory of a path below "site-packages";
// nothing when the path holds no component of exactly that name (a longer name that
// merely contains it included) or nothing follows it.
struct SiteModule {
    std::string python_version;
    std::string module_name;
};

// Only the first "site-packages" component counts. Example:
// "/usr/lib/python3.9/site-packages/foo/__init__.py" gives version "python3.9" and module "foo"; a
// path that ends at "site-packages" gives nothing.
std::optional<SiteModule> site_module(const std::string& path) {
    const std::vector<std::string> components = runtime::split(path, "/");
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i] != PkgHarvest::SITE_PACKAGES) continue;
        if (i + 2 > components.size()) return std::nullopt;
        // A relative path that begins with "site-packages" has no version directory.
        return SiteModule{i == 0 ? "" : components[i - 1], components[i + 1]};
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> PkgHarvest::_get_contents_list(const std::string& file_name) {
    runtime::require_scannable_python_size(file_name);
    std::ifstream in(file_name, std::ios::binary);
    if (!in) runtime::raise_os_error(errno, file_name);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A read error or a directory is reported as EISDIR after the read.
    if (in.bad() || fs::is_directory(file_name)) runtime::raise_os_error(EISDIR, file_name);
    const std::string raw = bytes.str();
    // Text that UTF-8 repair would change is not valid UTF-8 and is refused as a decode error.
    if (runtime::to_valid_utf8(raw) != raw) {
        throw runtime::ValueError("'utf-8' codec can't decode the text of " + file_name);
    }
    std::string whole;
    std::string import_lines;
    for (const std::string& line : text_lines(raw)) {
        whole += line;
        if (!kImportWord.search(line)) continue;
        // Only lines starting in the first column are taken, so an indented import goes into the
        // whole text only.
        if (line.starts_with("import")) {
            import_lines += line;
        } else if (line.starts_with("from")) {
            // A from line keeps the part before "import", with "from" made "import": "from a.b
            // import c" becomes "import a.b " and a line feed.
            import_lines +=
                runtime::replace_all(line.substr(0, line.find("import")), "from", "import") + "\n";
        }
    }
    // The whole script comes first and the import lines second, which is the order
    // _get_raw_imports tries them in.
    return {whole, import_lines};
}

std::vector<std::string> PkgHarvest::_get_raw_imports(const std::vector<std::string>& contents_list,
                                                      const std::string& py_file) {
    std::set<std::string> names;
    // The whole text is parsed first; the import lines are tried only when it yields no names, so
    // a script the parser rejects can still give its imports.
    for (std::size_t i = 0; i < contents_list.size(); ++i) {
        const runtime::PythonImportScan scan = runtime::scan_python_imports(contents_list[i]);
        if (scan.outcome == runtime::PythonImportScan::Outcome::syntax_error) {
            // A syntax error in the whole text is silent; in the import lines it is logged as an
            // unsupported version.
            if (i > 0) LOG.warning("Unsupported Python version currently: " + py_file);
        } else if (scan.outcome == runtime::PythonImportScan::Outcome::other_error) {
            LOG.warning(scan.error_text);
            LOG.error("Ast parsing exception: " + py_file);
        }
        // A module with no value is kept as the empty string, which _get_imports drops.
        for (const auto& module : scan.modules) names.insert(module.value_or(""));
        if (!names.empty()) break;
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> PkgHarvest::_get_imports(const std::string& py_file) {
    std::vector<std::string> contents_list;
    try {
        std::error_code error;
        // When the path cannot be resolved, the path as given is read instead.
        const fs::path resolved = fs::weakly_canonical(fs::absolute(py_file), error);
        contents_list = _get_contents_list(error ? py_file : resolved.string());
    } catch (const std::exception& e) {
        LOG.warning(e.what());
        return {};
    }
    std::set<std::string> modules;
    for (const std::string& name : _get_raw_imports(contents_list, py_file)) {
        // Only the top-level name is kept: "os.path" becomes "os", and duplicates merge in the
        // set.
        if (!name.empty()) modules.insert(name.substr(0, name.find('.')));
    }
    return {modules.begin(), modules.end()};
}

void PkgHarvest::_get_python_import() {
    LOG.info("parse py file and get import ...");
    runtime::ProgressBar bar(pkg_harvest_result.size(), "parse py file and get import");
    for (auto& [name, record] : pkg_harvest_result) {
        std::set<std::string> modules;
        for (const Json& file : record.files()) {
            const std::string& path = file.get_ref<const std::string&>();
            if (!path.ends_with(".py")) continue;
            for (std::string& module : _get_imports(path)) modules.insert(std::move(module));
        }
        // Every record gets an import list, which is empty when it has no scripts or none of them
        // gives a name.
        record.add_python_import(std::vector<std::string>(modules.begin(), modules.end()));
        bar.advance();
    }
}

void PkgHarvest::_get_python_map() {
    LOG.info("collect python map ...");
    runtime::ProgressBar bar(pkg_harvest_result.size(), "collect python map");
    for (auto& [name, record] : pkg_harvest_result) {
        std::set<std::pair<std::string, std::string>> seen;
        const Json files = record.files();
        for (const Json& file : files) {
            const std::string& path = file.get_ref<const std::string&>();
            // A plain substring test before splitting the path into components.
            if (path.find(SITE_PACKAGES) == std::string::npos) continue;
            const std::optional<SiteModule> module = site_module(path);
            if (!module) continue;
            // Names holding a dot or dash, such as "foo-1.0.dist-info" or "bar.py", are skipped.
            if (module->module_name.find_first_of(".-") != std::string::npos) continue;
            // Each version and module pair is looked up once per record, though many files may lie
            // below one module directory.
            if (!seen.emplace(module->python_version, module->module_name).second) continue;
            // The owner is queried for this path and may differ from the record's own package.
            const std::string owner =
                runtime::strip(Command::run_single_cmd({"rpm", "-qf", "--", path}));
            record.add_python_map(module->module_name, module->python_version, owner);
        }
        bar.advance();
    }
}

}  // namespace vorn::pkg_harvest
