/*
 * Gathers compatibility data for the packages and paths the user lists.
 * _check_validate_and_get_files runs first and fills pkg_harvest_result; every later step iterates
 * those records. A name that rpm reports as installed becomes a record holding its rpm -ql file
 * list and is added to rpm_list. Otherwise an existing file or directory becomes a record holding
 * itself or all files walked below it. The steps then add requires, symbols read with nm -D,
 * required packages, commands found in shell scripts and Python imports, and _save_result writes
 * everything out.
 */
#include "vorn/migration_audit/collect/fit_harvest.hpp"

#include <filesystem>
#include <set>
#include <system_error>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/datastruct/linkname_record.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/progress_bar.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::fit_harvest {

namespace {

namespace fs = std::filesystem;
using command::Command;
using logs::LOG;
using pkg_harvest::Json;
using pkg_harvest::PkgHarvestRecord;

// The list's items: pieces between commas, stripped, empty ones dropped, every trailing
// path separator removed.
std::vector<std::string> list_items(const std::string& softwares) {
    std::vector<std::string> items;
    for (const std::string& piece : runtime::split(softwares, ",")) {
        const std::string item = runtime::strip(piece);
        if (!item.empty()) items.push_back(runtime::rstrip(item, "/"));
    }
    return items;
}

// The installed package that rpm -q names for a queried name, or nothing. The answer for
// a name that is not installed is the package manager's message, which may well begin
// with the name ("pack" and "package pack is not installed").
std::optional<std::string> installed_package(const std::string& name) {
    // An empty name returns nothing without running rpm.
    if (name.empty()) return std::nullopt;
    // "--" keeps a name that begins with "-" from becoming an option of rpm.
    const std::string answer = Command::run_single_cmd({"rpm", "-q", "--", name});
    // An installed package answers with its full name; for example, "rpm -q bash" prints a line
    // such as "bash-5.1-2.x86_64", which begins with "bash".
    if (!answer.starts_with(name)) return std::nullopt;
    const std::string first_line = runtime::strip(runtime::split(answer, "\n").front());
    if (first_line == "package " + name + " is not installed") return std::nullopt;
    const std::vector<std::string> words = runtime::split(first_line);
    if (words.empty()) return std::nullopt;
    // The first word of the first line, the package's full name, becomes the record key.
    return words.front();
}

// Reads each element of a JSON list as a string.
std::vector<std::string> texts_of(const Json& list) {
    std::vector<std::string> texts;
    for (const Json& text : list) texts.push_back(text.get<std::string>());
    return texts;
}

}  // namespace

CompactCollect::CompactCollect(std::string softwares_list)
    : PkgHarvest(configs::COMPACT_COLLECT), softwares(std::move(softwares_list)) {}

// The order matters: the file step creates the records and rpm_list that every later step reads,
// and _save_result runs last.
void CompactCollect::collect() {
    _check_validate_and_get_files();
    LOG.info("start collect compatibility info for " + std::to_string(pkg_harvest_result.size()) +
             " items ...");
    _get_rpm_requires();
    _get_so_requires();
    _get_symbols();
    _get_require_pkg();
    _get_shell_command();
    _get_python_import();
    _get_python_map();
    _save_result();
}

// The rpm query uses the name with its suffix removed, while the path fallback uses the item
// exactly as written.
void CompactCollect::_check_validate_and_get_files() {
    for (const std::string& item : list_items(softwares)) {
        const std::string name = utils::remove_rpm_after_package_name(item);
        if (const std::optional<std::string> package = installed_package(name)) {
            PkgHarvestRecord& record =
                pkg_harvest_result.insert_or_assign(*package, PkgHarvestRecord(*package));
            std::vector<std::string> files;
            for (const std::string& line :
                 runtime::split(Command::run_single_cmd({"rpm", "-ql", "--", *package}), "\n")) {
                std::string path = runtime::strip(line);
                if (!path.empty()) files.push_back(std::move(path));
            }
            record.add_files(files);
            rpm_list.push_back(*package);
            continue;
        }
        std::error_code error;
        const fs::file_status status = fs::status(item, error);
        // The error_code overload does not throw for a missing path; the status then says the path
        // does not exist.
        if (!item.empty() && fs::exists(status)) {
            PkgHarvestRecord& record =
                pkg_harvest_result.insert_or_assign(item, PkgHarvestRecord(item));
            record.add_files(fs::is_directory(status) ? utils::walk_dir(item)
                                                      : std::vector<std::string>{item});
            continue;
        }
        // An item that is neither an installed package nor an existing path gets no record.
        LOG.error(item + " is invalid");
    }
}

std::vector<std::string> CompactCollect::_get_elf_symbol(const std::string& elf_file) {
    std::vector<std::string> symbols;
    for (const std::string& line :
         runtime::split(Command::run_single_cmd({"nm", "-D", "--", elf_file}), "\n")) {
        const std::vector<std::string> fields = runtime::split(line);
        for (const std::string& field : fields) {
            if (field == "U") {
                symbols.push_back(linkname_record::bare_symbol_name(fields.back()));
                break;
            }
        }
    }
    return symbols;
}

// For each ELF file of each record, stores its undefined symbols together with the shared-object
// names it needs, keyed by path.
void CompactCollect::_get_symbols() {
    LOG.info("collect symbols ...");
    runtime::ProgressBar bar(pkg_harvest_result.size(), "collect symbols");
    for (auto& [name, record] : pkg_harvest_result) {
        for (const std::string& path : _find_elf_files(record)) {
            const std::vector<std::string> symbols = _get_elf_symbol(path);
            const std::vector<std::string> needed = _get_elf_require_so_name(path);
            record.add_symbols(path, symbols, needed);
        }
        bar.advance();
    }
}

// Only files whose resolved path ends in ".sh" are read; canonical resolves symlinks and fails for
// missing files, which are skipped. The executable(...) lines of bash --rpm-requires are pooled in
// a set, so each command appears once per record, in sorted order.
void CompactCollect::_get_shell_command() {
    LOG.info("collect shell commands ...");
    runtime::ProgressBar bar(pkg_harvest_result.size(), "collect shell commands");
    for (auto& [name, record] : pkg_harvest_result) {
        std::set<std::string> pool;
        for (const std::string& file : texts_of(record.files())) {
            std::error_code error;
            const fs::path resolved = fs::canonical(file, error);
            if (error || !resolved.string().ends_with(".sh")) continue;
            std::vector<std::string> lines =
                runtime::split(Command::run_mult_cmd({{"bash", "--rpm-requires", resolved.string()},
                                                      {"grep", "executable("}}),
                               "\n");
            // This drops the last piece of the split, which comes after the final newline.
            lines.pop_back();
            pool.insert(lines.begin(), lines.end());
        }
        std::vector<std::string> commands;
        for (const std::string& line : pool) {
            // The last character ")" is cut and the "executable(" prefix removed, so
            // "executable(sed)" becomes "sed".
            commands.push_back(runtime::replace_all(
                line.substr(0, line.empty() ? 0 : line.size() - 1), "executable(", ""));
        }
        record.add_shell_command(commands);
        bar.advance();
    }
}

}  // namespace vorn::fit_harvest
