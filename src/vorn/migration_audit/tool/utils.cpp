/*
 * Provides file helpers for the audit tool: reading JSON only after checking memory room, writing
 * JSON through a temporary file renamed over the target, bounding file names, locating
 * knowledge-base databases, and reading os-release and INI values. Both save functions feed
 * write_json_text through a text sink, so output is streamed and never held whole. load_json_file
 * checks memory room twice, against the file size and then against the parse cost, and turns
 * parser failures into BaseCustomException through raise_json_error.
 */
#include "vorn/migration_audit/tool/utils.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_cost.hpp"
#include "vorn/runtime/memory_room.hpp"
#include "vorn/runtime/sha256.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::utils {

namespace fs = std::filesystem;

namespace {
// The knowledge-base root; kept here rather than taken from configs so that this
// stand-in loads nothing of the system.
constexpr const char* kDatabasePath = "/etc/q7Norvane/database_2.0.0.630";

// The whole file in one string of its exact size: a stream copied through a string
// buffer would hold the text two or three times over.
std::string read_file(const std::string& path) {
    // Opened in binary mode so the text is byte-exact; errno may be unset after a failed open,
    // hence the ENOENT default.
    std::ifstream in(path, std::ios::binary);
    if (!in) runtime::raise_os_error(errno ? errno : ENOENT, path);
    std::string text;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A failed size query only loses the reservation; the read itself still proceeds.
    if (!error) text.reserve(size);
    char buffer[65536];
    // The last short read fails the stream but still leaves gcount() bytes, which the second
    // condition appends.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Only bad() is an error here; reaching end of file sets failbit as part of the normal loop
    // exit.
    if (in.bad()) runtime::raise_os_error(errno ? errno : EIO, path);
    return text;
}

// Refuses a JSON file whose reading needs more memory than the process may still take:
// on a machine that cannot hold it, the read would end in std::bad_alloc or in the
// kernel killing the process, with nothing to say which file was to blame.
void require_memory_for(const std::string& path, std::uint64_t needed) {
    // An empty shortfall means the remaining room is enough.
    if (const std::string shortfall = runtime::room_shortfall(needed, runtime::memory_room());
        !shortfall.empty())
        throw BaseCustomException(path + " is too large to read: its JSON needs " + shortfall);
}

std::string unquote(std::string value) {
    value = runtime::strip(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The layout of every JSON file written here: four-space indent, ASCII escapes; and that
// of a member of its top-level object.
const runtime::DumpOptions kFileLayout{.indent = 4};
// depth = 1 lays a member's value out one level in, so its inner lines line up under the object
// that save_members_to_json_file writes by hand.
const runtime::DumpOptions kMemberLayout{.indent = 4, .depth = 1};

using TextSink = std::function<void(std::string_view)>;

// Writes the text that `write` hands to its sink to path, replacing the file.
void write_json_text(const std::string& path, const std::function<void(const TextSink&)>& write) {
    // The temporary sits beside path, so the final rename stays within one filesystem and readers
    // see either the old text or the new, never a part.
    const std::string temporary = path + std::string(TEMPORARY_SUFFIX);
    // A full disk must leave neither a cut-off file nor its temporary copy behind.
    const auto fail = [&temporary, &path](int err) {
        ::unlink(temporary.c_str());
        runtime::raise_os_error(err, path);
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) runtime::raise_os_error(errno ? errno : EACCES, path);
        // The text goes out piece by piece: a result file of many megabytes is never
        // whole in memory.
        try {
            // Any exception from the producer removes the temporary and propagates unchanged,
            // leaving the existing file untouched.
            write([&out](std::string_view piece) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
        // Flush and close are each checked, because a full disk may surface only when buffered
        // data is finally written.
        out.flush();
        if (!out) fail(errno ? errno : EIO);
        out.close();
        if (!out) fail(errno ? errno : EIO);
    }
    // rename replaces an existing file at path; if it fails, the temporary is removed as well.
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno);
}

}  // namespace

void save_data_to_json_file(const std::string& path, const runtime::Json& data) {
    write_json_text(path,
                    [&data](const TextSink& sink) { runtime::dump_to(data, kFileLayout, sink); });
}

void save_members_to_json_file(const std::string& path,
                               const std::function<void(const JsonMemberWriter&)>& members) {
    write_json_text(path, [&members](const TextSink& sink) {
        // Names go through dumps and the file layout's indent and key separator, so the result
        // matches what save_data_to_json_file gives for the same object.
        const std::string indent(static_cast<std::size_t>(kFileLayout.indent), ' ');
        bool first = true;
        sink("{");
        members([&](const std::string& name, const runtime::Json& value) {
            sink((first ? "\n" : ",\n") + indent +
                 runtime::dumps(runtime::Json(name), kFileLayout) + kFileLayout.key_separator);
            first = false;
            runtime::dump_to(value, kMemberLayout, sink);
        });
        // With no members the output is "{}"; otherwise the closing brace stands on its own line.
        sink(first ? "}" : "\n}");
    });
}

std::string writable_file_name(const std::string& stem, const std::string& suffix) {
    // The temporary name adds TEMPORARY_SUFFIX, so the budget is NAME_MAX less 4 bytes: 251 where
    // NAME_MAX is 255.
    constexpr std::size_t kLimit = NAME_MAX - TEMPORARY_SUFFIX.size();
    if (stem.size() + suffix.size() <= kLimit) return stem + suffix;
    const std::string mark = "~" + runtime::sha256_hex(stem).substr(0, 16);
    // With suffix ".json" and a 17-byte mark, keep = 251 - 17 - 5 = 229 bytes of stem, and 229 +
    // 17 + 5 = 251.
    std::size_t keep =
        kLimit > mark.size() + suffix.size() ? kLimit - mark.size() - suffix.size() : 0;
    // Never end inside a multibyte UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return stem.substr(0, keep) + mark + suffix;
}

runtime::Json load_json_file(const std::string& path) {
    std::error_code error;
    // The size check comes first so that a file which cannot fit is not even read; an unknown size
    // skips the check and leaves any error to read_file.
    if (const auto size = fs::file_size(path, error); !error) require_memory_for(path, size);
    const std::string text = read_file(path);
    // Parsing needs its own check, using the cost that json_reading_cost reckons from the text.
    require_memory_for(path, runtime::json_reading_cost(text));
    try {
        return runtime::loads(text, path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        raise_json_error(path, e);
    }
}

void require_knowledge_base_name(const std::string& what, const std::string& name) {
    // A name such as ".." or one holding "/" would otherwise reach outside its own folder of the
    // knowledge-base root in get_db_path_in.
    if (name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
        name != "." && name != "..") {
        return;
    }
    throw BaseCustomException(what + " \"" + name +
                              "\" is refused: a distribution or architecture name must not hold "
                              "\"/\" nor be \".\" or \"..\"");
}

std::string get_db_path_in(const std::string& database_root, const std::string& os_name,
                           const std::string& arch, const std::string& kind) {
    const std::string os_dir = runtime::path_join(database_root, os_name);
    // An empty name would join to the root itself, which is a directory, so it is refused
    // separately.
    if (os_name.empty() || !fs::is_directory(os_dir)) {
        throw BaseCustomException("database for " + os_name + " not exists");
    }
    // Only the distribution folder is checked; the database file at the returned path may not
    // exist.
    return runtime::path_join(os_dir, arch, kind, kind + ".sqlite");
}

std::string get_db_path(const std::string& os_name, const std::string& arch,
                        const std::string& kind) {
    return get_db_path_in(kDatabasePath, os_name, arch, kind);
}

void recurse_chmod(const std::string& path, mode_t dir_mode, mode_t file_mode) {
    // symlink_status makes a dangling link at path still count; a path that is entirely absent is
    // silently ignored.
    if (!fs::exists(fs::symlink_status(path))) return;
    const auto apply = [&](const fs::path& p) {
        const auto status = fs::symlink_status(p);
        // Links are skipped, because chmod would change their target rather than the link.
        if (fs::is_symlink(status)) return;
        ::chmod(p.c_str(), fs::is_directory(status) ? dir_mode : file_mode);
    };
    apply(path);
    if (!fs::is_directory(fs::symlink_status(path))) return;
    // recursive_directory_iterator does not follow directory symlinks by default, so only the tree
    // itself is walked.
    for (const auto& entry : fs::recursive_directory_iterator(path)) apply(entry.path());
}

std::string remove_rpm_after_package_name(const std::string& name) {
    // Only an exact lowercase ".rpm" ending is removed.
    return name.ends_with(".rpm") ? name.substr(0, name.size() - 4) : name;
}

std::string add_rpm_after_package_name(const std::string& name) {
    // An empty name is how callers mark a package that nothing provides.
    if (name.empty()) return name;
    return name.ends_with(".rpm") ? name : name + ".rpm";
}

std::vector<std::string> walk_dir(const std::string& root) {
    std::vector<std::string> files;
    if (!fs::is_directory(root)) return files;
    std::vector<fs::path> entries;
    // Entries are collected and sorted first, because directory_iterator yields them in no set
    // order.
    for (const auto& entry : fs::directory_iterator(root)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const auto status = fs::symlink_status(entry);
        // Using symlink_status means a link to a directory is not descended into, and links are
        // never listed among the files.
        if (fs::is_directory(status)) {
            auto below = walk_dir(entry.string());
            files.insert(files.end(), below.begin(), below.end());
        } else if (fs::is_regular_file(status)) {
            files.push_back(entry.string());
        }
    }
    return files;
}

std::string get_os_name_from_etc_os_release(const std::string& os_release_path) {
    std::ifstream in(os_release_path);
    std::string line, id, version_id;
    while (std::getline(in, line)) {
        // A key given more than once keeps its last value; a missing file or missing keys give "",
        // or only the part that was found.
        if (line.starts_with("ID=")) id = unquote(line.substr(3));
        if (line.starts_with("VERSION_ID=")) version_id = unquote(line.substr(11));
    }
    return id + version_id;
}

std::string process_local_os_name_centos(const std::string& release_path) {
    std::ifstream in(release_path);
    std::string line;
    if (!std::getline(in, line)) return {};
    // Only the first line is read, and only the major and first minor number are kept; without a
    // minor the name is "centos" plus the major.
    static const std::regex pattern(R"(^CentOS.*release\s+(\d+)(?:\.(\d+))?)");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) return {};
    std::string name = "centos" + match[1].str();
    if (match[2].matched) name += "." + match[2].str();
    return name;
}

std::string read_config(const std::string& path, const std::string& section,
                        const std::string& key) {
    std::ifstream in(path);
    std::string line, current;
    while (std::getline(in, line)) {
        const std::string text = runtime::strip(line);
        // Blank lines and lines starting with # or ; are skipped as comments.
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text.front() == '[' && text.back() == ']') {
            current = runtime::strip(text.substr(1, text.size() - 2));
            continue;
        }
        // The first '=' or ':' separates key from value, so the value may contain either sign
        // after it.
        const auto eq = text.find_first_of("=:");
        if (current == section && eq != std::string::npos &&
            runtime::strip(text.substr(0, eq)) == key) {
            // The first matching key in the section wins; a section repeated later in the file is
            // searched again.
            return runtime::strip(text.substr(eq + 1));
        }
    }
    return {};
}

}  // namespace vorn::utils
