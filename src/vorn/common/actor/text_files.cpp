/*
 * Reads and writes the stages' small text files. Path readers go through read_path, which checks
 * that the path is a regular file, reads it whole with CR line ends turned into LF, and hands the
 * text as a stream to the stream parsers; those cut it into lines with remaining_lines and skip or
 * split each line. The writers append one line each through append_line, which opens, writes and
 * closes the file on every call. remove_dir deletes a directory tree with std::filesystem.
 */
#include "vorn/common/actor/text_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "vorn/common/actor/plain_text.hpp"
#include "vorn/common/actor/unique_fd.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// The remaining lines of the stream, each with its "\n" (the last one may lack it).
std::vector<std::string> remaining_lines(std::istream& in) {
    // Everything is read up front so the UTF-8 check covers the whole text before any line is
    // parsed; a failure therefore never yields a partial map.
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw runtime::OSError(EIO, "read error");
    // Text is accepted only when to_valid_utf8 returns it unchanged, so any byte that function
    // would alter rejects the whole stream.
    if (runtime::to_valid_utf8(content) != content) {
        throw runtime::ValueError("'utf-8' codec can't decode the text: invalid byte sequence");
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Example: "a=1\nb=2" gives "a=1\n" and "b=2"; a trailing "\n" ends the loop without adding an
    // empty last line.
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        const std::size_t stop = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

bool is_skipped(const std::string& line) {
    // Only the first character decides: " #x" with a leading blank is a data line, and so would be
    // "\r\n", which is why the path readers translate line ends first.
    return line.empty() || line == "\n" || line.front() == '#' || line.front() == '[';
}

std::string without_line_feeds(std::string text) {
    return runtime::replace_all(std::move(text), "\n", "");
}

// Example: "a\r\nb\rc" becomes "a\nb\nc"; a CR followed by LF consumes both characters, so the
// pair gives one line end, not two.
std::string translate_line_ends(const std::string& text) {
    std::string translated;
    translated.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            translated.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            translated.push_back(text[i]);
        }
    }
    return translated;
}

// Runs parse on the file at path; every failure is one error line and the empty result.
template <typename Result, typename Parse>
Result read_path(const std::string& path, Parse parse) {
    // stat follows links, so a link to a regular file is read; the two checks give separate log
    // lines for a missing path and for one that is not a file.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        logger::log().error("read file error, path %s not exist", path);
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        logger::log().error("read file error, path %s is not file", path);
        return {};
    }
    Result result;
    detail::UniqueFd file;
    // Open, read and parse failures all reach one handler and return the empty result, so a caller
    // sees the same empty value for a bad file as for a file with no data lines.
    try {
        file = detail::open_file(path, O_RDONLY);
        std::istringstream text(translate_line_ends(detail::read_all(file.get(), path)));
        result = parse(text);
    } catch (const std::exception& error) {
        logger::log().error("read data from %s failed: %s", path, error.what());
        return {};
    }
    // The close is checked on its own so that a failing close logs an error yet still returns the
    // parsed result.
    try {
        file.close();
    } catch (const std::exception& error) {
        logger::log().error("read data from %s failed: %s", path, error.what());
        return result;
    }
    logger::log().debug("read data from %s done", path);
    return result;
}

void append_line(const std::string& filename, const std::string& line) {
    // O_APPEND makes each write land at the current end of the file; mode 0600 applies only when
    // the file is created here.
    detail::UniqueFd file = detail::open_file(filename, O_RDWR | O_APPEND | O_CREAT, 0600);
    detail::write_all(file.get(), line, filename);
    file.close();
}

}  // namespace

KeyValueMap read_file_lines_to_dict(std::istream& filepath, std::string_view delim) {
    if (delim.empty()) throw runtime::ValueError("empty separator");
    KeyValueMap map;
    for (const auto& line : remaining_lines(filepath)) {
        if (is_skipped(line)) continue;
        // Only pieces 0 and 1 are used, so text after a second delimiter is dropped: "a=b=c\n"
        // gives key "a" and value "b".
        const auto pieces = runtime::split(line, delim, 2);
        // A data line without the delimiter aborts the whole parse; through read_file_to_dict that
        // becomes an error line and the empty map.
        if (pieces.size() < 2) throw std::out_of_range("list index out of range");
        // Assigning through operator[] replaces the value of a repeated key while keeping the
        // position of its first insertion.
        map[pieces[0]] = without_line_feeds(pieces[1]);
    }
    return map;
}

std::vector<std::string> read_file_lines_to_list(std::istream& filepath) {
    std::vector<std::string> tokens;
    for (const auto& line : remaining_lines(filepath)) {
        // Every non-blank line replaces tokens, so only the last one's tokens survive; a stream of
        // blank lines gives an empty vector.
        if (line.empty() || line == "\n") continue;
        tokens = runtime::split(line);
    }
    return tokens;
}

KeyValueMap read_file_to_dict(const std::string& filename, std::string_view delim) {
    return read_path<KeyValueMap>(
        filename, [&](std::istream& in) { return read_file_lines_to_dict(in, delim); });
}

std::vector<std::string> read_file_to_list(const std::string& filepath) {
    return read_path<std::vector<std::string>>(
        filepath, [](std::istream& in) { return read_file_lines_to_list(in); });
}

std::optional<std::string> get_key_value_from_file(const std::string& path,
                                                   const std::string& keyname) {
    // Example: the line ID="rhel" gives key ID with the value "rhel" still in its quotes, which
    // the steps below strip.
    const KeyValueMap map = read_file_to_dict(path, "=");
    // An empty map covers both a failed read and a file without data lines.
    if (map.empty()) {
        logger::log().error("read %s to dict error", path);
        return std::nullopt;
    }
    const auto entry = map.find(keyname);
    if (entry == map.end()) {
        logger::log().error("file %s can't find the key %s", path, keyname);
        return std::nullopt;
    }
    const std::string& value = entry->second;
    const auto open_quote = value.find('"');
    if (open_quote == std::string::npos) {
        logger::log().error("file %s has no quoted value for the key %s", path, keyname);
        return std::nullopt;
    }
    // A value with only an opening quote keeps everything after it: "abc gives abc.
    const auto close_quote = value.find('"', open_quote + 1);
    std::string text = value.substr(open_quote + 1, close_quote == std::string::npos
                                                        ? std::string::npos
                                                        : close_quote - open_quote - 1);
    // The mapping applies only to the key ID; any other key whose value is rhel is returned as it
    // is.
    if (keyname == "ID" && text == "rhel") return "redhat";
    return text;
}

void write_topic_to_file(const std::string& filename, const runtime::Json& topic) {
    append_line(filename, "[" + detail::plain_text(topic) + "]\n");
}

void write_item_to_file(const std::string& filename, const runtime::Json& item_name,
                        const runtime::Json& item_content) {
    append_line(filename,
                detail::plain_text(item_name) + "=" + detail::plain_text(item_content) + "\n");
}

void write_lines_to_file(const std::string& filename, const runtime::Json& lines) {
    append_line(filename, detail::plain_text(lines) + "\n");
}

void remove_dir(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // is_directory follows links and yields false on error, so a missing path or a regular file
    // returns silently; a link to a directory passes here and is refused next.
    if (!fs::is_directory(path, error)) return;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        throw runtime::OSError(ELOOP, "Cannot call rmtree on a symbolic link", path);
    }
    // remove_all deletes links inside the tree without following them; its errors arrive through
    // error and are raised as OSError naming path.
    fs::remove_all(path, error);
    if (error) runtime::raise_os_error(error.value(), path);
}

}  // namespace vorn::actor
