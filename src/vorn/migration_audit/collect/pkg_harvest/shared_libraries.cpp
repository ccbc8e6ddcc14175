// The shared libraries that a package's 64-bit dynamically linked ELF files need, each
// located on this system and resolved to the installed package that owns it.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

namespace fs = std::filesystem;
using command::Command;
using logs::LOG;

// At most this many paths go to one run of file, which keeps the argument list bounded: 12000
// files make three runs, of 5000, 5000 and 2000.
constexpr std::size_t kFileChunk = 5000;
// What file says of the ELF files whose libraries are collected.
constexpr const char* kDynamicMark = "dynamically linked";
// Both marks filter twice: grep drops the other lines, and elf_path_of checks them again on the
// description part alone, so a path that merely holds a mark does not pass.
constexpr const char* k64BitMark = "64-bit";

// The error_code overload makes a path that cannot be checked read as absent instead of throwing.
bool path_exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The text between the brackets of every line of readelf output, in order.
std::vector<std::string> bracket_texts(const std::string& output) {
    std::vector<std::string> texts;
    for (const std::string& line : runtime::split(output, "\n")) {
        // The first '[' and the last ']' bound the text, so " 0x1 (NEEDED) Shared library:
        // [libc.so.6]" gives libc.so.6; a line lacking either bracket, or with ']' before '[',
        // adds nothing.
        const auto open = line.find('[');
        const auto close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            texts.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return texts;
}

// "--" keeps a path that starts with '-' from being read as a readelf option.
std::vector<std::string> dynamic_entries(const std::string& elf_path, const std::string& tag) {
    return bracket_texts(
        Command::run_mult_cmd({{"readelf", "-d", "--", elf_path}, {"grep", "-e", tag}}));
}

// The library path of an ldconfig -p line, and whether the line is a 64-bit entry: the
// flags in parentheses name the 64-bit ABI ("libc6,x86-64", "libc6,AArch64",
// "libc6,64bit", ...).
struct CacheEntry {
    std::string path;
    bool is_64bit = false;
};

std::optional<CacheEntry> cache_entry(const std::string& line) {
    const auto arrow = line.rfind("=>");
    if (arrow == std::string::npos) return std::nullopt;
    const auto open = line.find('(');
    const auto close = line.find(')', open == std::string::npos ? 0 : open);
    const bool is_64bit = open != std::string::npos && close != std::string::npos &&
                          close < arrow &&
                          line.substr(open, close - open).find("64") != std::string::npos;
    return CacheEntry{runtime::strip(line.substr(arrow + 2)), is_64bit};
}

// The path that a line of file's output describes as a 64-bit dynamically linked ELF
// file. Paths may hold ":" themselves, so the line is cut after the longest known path
// whose description carries both marks.
std::optional<std::string> elf_path_of(const std::string& line,
                                       const std::unordered_set<std::string>& known) {
    // Colons are tried from the rightmost leftward, so the first cut whose left part is a known
    // path is the longest one; the loop stops at a colon in first place, which would leave an
    // empty path.
    for (auto colon = line.rfind(':'); colon != std::string::npos && colon > 0;
         colon = line.rfind(':', colon - 1)) {
        std::string path = line.substr(0, colon);
        const std::string_view description = std::string_view(line).substr(colon + 1);
        if (known.count(path) && description.find(kDynamicMark) != std::string_view::npos &&
            description.find(k64BitMark) != std::string_view::npos) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

// The memos in harvest_safekeep_record keep an ELF file or library name that several packages
// share from being looked up twice; a library with no owner is recorded with an empty name. The
// bar advances once per package.
void PkgHarvest::_get_so_requires() {
    LOG.info("collect so requires ...");
    runtime::ProgressBar bar(pkg_harvest_result.size(), "collect so requires");
    for (auto& [name, record] : pkg_harvest_result) {
        for (const std::string& found : _find_elf_files(record)) {
            const std::string elf_path = runtime::strip(found);
            if (elf_path.empty()) continue;
            const std::vector<std::string> needed = _get_elf_require_so_name(elf_path);
            const std::vector<std::string> library_rpath = get_elf_library_rpath(elf_path);
            for (const std::string& so_name : needed) {
                record.add_so_requires(so_name, _find_pkg_name_for_so(so_name, library_rpath));
            }
        }
        bar.advance();
    }
}

std::vector<std::string> PkgHarvest::_find_elf_files(const PkgHarvestRecord& collect_data) {
    std::vector<std::string> files;
    for (const Json& file : collect_data.files()) files.push_back(file.get<std::string>());
    std::vector<std::string> elf_files;
    for (std::size_t start = 0; start < files.size(); start += kFileChunk) {
        std::vector<std::string> argv = {"file", "--"};
        argv.insert(argv.end(), files.begin() + start,
                    files.begin() + std::min(files.size(), start + kFileChunk));
        std::vector<std::string> lines = runtime::split(
            Command::run_mult_cmd({argv, {"grep", kDynamicMark}, {"grep", k64BitMark}}), "\n");
        lines.pop_back();
        // Only the paths passed in this run count, so a line is cut only at a path that this chunk
        // holds.
        const std::unordered_set<std::string> chunk(
            files.begin() + start, files.begin() + std::min(files.size(), start + kFileChunk));
        for (const std::string& line : lines) {
            if (auto path = elf_path_of(line, chunk)) elf_files.push_back(std::move(*path));
        }
    }
    return elf_files;
}

// Results are kept per ELF path, an empty list too, so a file met again skips readelf.
std::vector<std::string> PkgHarvest::_get_elf_require_so_name(const std::string& elf_path) {
    auto& memo = harvest_safekeep_record.elf_map_so_require;
    if (const auto it = memo.find(elf_path); it != memo.end()) return it->second;
    std::vector<std::string> requires_ = dynamic_entries(elf_path, "NEEDED");
    harvest_safekeep_record.add_elf_map_so_require(elf_path, requires_);
    return requires_;
}

// The own directory comes first, made absolute and resolved ("/usr/bin/tool" gives "/usr/bin", a
// bare "tool" the working directory), or kept as written when resolving fails; RUNPATH entries
// follow, then RPATH. _find_pkg_name_for_so takes the first of them that holds the library, so
// this order decides which copy wins.
std::vector<std::string> PkgHarvest::get_elf_library_rpath(const std::string& elf_path) {
    std::error_code error;
    fs::path directory = fs::path(elf_path).parent_path();
    if (directory.empty()) directory = ".";
    const fs::path resolved = fs::weakly_canonical(fs::absolute(directory), error);
    std::vector<std::string> library_rpath = {error ? directory.string() : resolved.string()};
    for (std::string& entry : dynamic_entries(elf_path, "RUNPATH"))
        library_rpath.push_back(std::move(entry));
    for (std::string& entry : dynamic_entries(elf_path, "RPATH"))
        library_rpath.push_back(std::move(entry));
    return library_rpath;
}

std::string PkgHarvest::find_lib_path(const std::string& lib_name,
                                      const std::vector<std::string>& library_rpath) {
    // The collector reads only 64-bit ELF files, so on a multilib system, where the cache
    // lists the 32-bit copy of a library too, the 64-bit entry is the one they load.
    const std::string cache = Command::run_mult_cmd({{"ldconfig", "-p"}, {"grep", "-e", lib_name}});
    std::optional<std::string> any_entry;
    std::optional<std::string> entry_64bit;
    for (const std::string& line : runtime::split(cache, "\n")) {
        if (const auto entry = cache_entry(line)) {
            any_entry = entry->path;
            if (entry->is_64bit) entry_64bit = entry->path;
        }
    }
    // A 64-bit entry wins, otherwise the last entry read: with a "(libc6)" line and a
    // "(libc6,x86-64)" line for libz.so.1, the second one's path is returned.
    const std::string lib_path = entry_64bit ? *entry_64bit : any_entry.value_or("");
    if (!lib_path.empty()) return lib_path;

    // With no cache entry, find searches these directories in order, and the first
    // whitespace-separated path printed for the first directory that yields any is returned.
    std::vector<std::string> directories = library_rpath;
    directories.insert(directories.end(), {"/lib64/", "/lib/", "/usr/"});
    for (const std::string& directory : directories) {
        if (!path_exists(directory)) continue;
        const std::string found =
            runtime::strip(Command::run_single_cmd({"find", directory, "-name", lib_name}));
        if (!found.empty()) return runtime::split(found).front();
    }
    return {};
}

// The owner is memoized by library name alone, so the first ELF file that needs a name decides its
// owner for every later one, whatever their search directories; an empty owner is stored too, so
// an unresolved name is not searched again.
std::string PkgHarvest::_find_pkg_name_for_so(const std::string& so_name,
                                              const std::vector<std::string>& library_rpath) {
    auto& memo = harvest_safekeep_record.so_name_map_pkg_name;
    if (const auto it = memo.find(so_name); it != memo.end()) return it->second;
    std::string lib_path;
    for (const std::string& directory : library_rpath) {
        const std::string candidate = runtime::path_join(directory, so_name);
        if (path_exists(candidate)) {
            lib_path = candidate;
            break;
        }
    }
    if (lib_path.empty()) lib_path = find_lib_path(so_name, library_rpath);

    std::string owner;
    if (!lib_path.empty()) {
        const std::string output =
            runtime::strip(Command::run_single_cmd({"rpm", "-qf", "--", lib_path}));
        // Output holding either not-owned message leaves the owner empty; otherwise its first line
        // is taken, since rpm prints one line per owning package.
        if (!output.empty() && output.find("not owned by any package") == std::string::npos &&
            output.find("不属于任何软件包") == std::string::npos) {
            owner = runtime::split(output, "\n").front();
        }
    }
    harvest_safekeep_record.add_so_name_map_pkg_name(so_name, owner);
    return owner;
}

}  // namespace vorn::pkg_harvest
