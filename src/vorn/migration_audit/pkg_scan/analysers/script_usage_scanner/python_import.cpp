/*
 * Reads Python scripts and finds the top-level modules they import that are not on the
 * standard-library list. get_imports resolves the path. get_contents_list reads the bytes, checks
 * strict UTF-8, normalises line ends and builds the full text plus a reduced text of import lines
 * only. get_raw_imports parses the full text and falls back to the reduced one when that yields
 * nothing. The names are then cut to their first dotted part, and the stdlib names, which
 * load_stdlib reads afresh on every call, are removed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "vorn/migration_audit/pkg_scan/analysers/script_usage_scanner.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/python_source.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::script_usage_scanner {

namespace {

using logs::LOG;

// Owns one descriptor and closes it when it leaves scope, so the raising paths of read_bytes do
// not leak it; copying is deleted so that only one owner can close it.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string read_bytes(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) runtime::raise_os_error(errno, path);
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            runtime::raise_os_error(errno, path);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Strict UTF-8 decoding as the default text encoding does it: overlong forms, surrogates
// and code points above U+10FFFF are refused with the decoder's own wording.
void require_utf8(std::string_view bytes) {
    auto fail = [&](std::size_t pos, const char* reason) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                      static_cast<unsigned char>(bytes[pos]), pos, reason);
        throw runtime::ValueError(message);
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        // The lead byte narrows the range of the second byte: E0 needs A0–BF (no overlong
        // three-byte forms), ED needs 80–9F (no surrogates), F0 needs 90–BF (no overlong four-byte
        // forms) and F4 needs 80–8F (nothing above U+10FFFF). Every later byte must be 80–BF.
        unsigned low = 0x80, high = 0xbf;  // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0) low = 0xa0;
            if (c == 0xed) high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0) low = 0x90;
            if (c == 0xf4) high = 0x8f;
        } else {
            // C0, C1 and F5–FF can never start a sequence, and a stray continuation byte 80–BF
            // also lands here.
            fail(i, "invalid start byte");
        }
        for (std::size_t k = 1; k < length; ++k) {
            // Example: the bytes E2 82 at the end of the data give "unexpected end of data" at the
            // position of E2, because errors report where the sequence starts.
            if (i + k >= bytes.size()) fail(i, "unexpected end of data");
            auto next = static_cast<unsigned char>(bytes[i + k]);
            unsigned from = k == 1 ? low : 0x80, to = k == 1 ? high : 0xbf;
            if (next < from || next > to) fail(i, "invalid continuation byte");
        }
        i += length;
    }
}

// Lines with their line feeds, "\r\n" and a lone "\r" read as "\n".
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // A "\r\n" pair is consumed as one break, so "a\r\nb\rc" yields "a\n", "b\n" and "c".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = '\n';
        }
        line += c;
        if (c == '\n') lines.push_back(std::move(line)), line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

bool is_word_byte(char c) {
    auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above count as word bytes, so a UTF-8 letter directly before "import"
    // blocks the match.
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

// "\bimport ": the word "import" at a word start, followed by one blank.
bool has_import_word(std::string_view line) {
    for (std::size_t at = line.find("import "); at != std::string_view::npos;
         at = line.find("import ", at + 1)) {
        // The blank after "import" is required, so "import\tos" fails this test. In "xyzimport a"
        // the first hit is skipped, but a later " import " on the same line still counts.
        if (at == 0 || !is_word_byte(line[at - 1])) return true;
    }
    return false;
}

// The piece of the import-line text that one line gives, if any.
std::optional<std::string> import_piece(const std::string& line) {
    if (!has_import_word(line)) return std::nullopt;
    if (!line.starts_with("from") && !line.starts_with("import")) return std::nullopt;
    std::size_t at = line.find("import");
    if (at == 0) return line;
    // Example: "from a.b import c\n" is cut to "from a.b ", which becomes "import a.b " plus a
    // line feed, a statement that parses for the module path alone.
    return runtime::replace_all(line.substr(0, at), "from", "import") + "\n";
}

std::string stdlib_path() {
    return runtime::path_join(configs::CONFIG_PATH, "python", "stdlib");
}

}  // namespace

std::set<std::string> PythonImport::load_stdlib() {
    std::string bytes = read_bytes(stdlib_path());
    require_utf8(bytes);
    std::set<std::string> names;
    // Each line is stripped before it enters the set, so names match without their line ends.
    for (const std::string& line : text_lines(bytes)) names.insert(runtime::strip(line));
    return names;
}

PythonImport::ContentsList PythonImport::get_contents_list(const std::string& file_name) {
    // The size is checked before any byte is read; its limit and its error come from the runtime
    // helper.
    runtime::require_scannable_python_size(file_name);
    std::string bytes = read_bytes(file_name);
    require_utf8(bytes);
    ContentsList contents;
    for (const std::string& line : text_lines(bytes)) {
        contents[0] += line;
        if (auto piece = import_piece(line)) contents[1] += *piece;
    }
    return contents;
}

void PythonImport::ast_parse(RawImports& raw_imports, std::string_view contents) {
    runtime::PythonImportScan scan = runtime::scan_python_imports(contents);
    switch (scan.outcome) {
        case runtime::PythonImportScan::Outcome::syntax_error:
            throw PythonSyntaxError(scan.error_text);
        case runtime::PythonImportScan::Outcome::other_error:
            throw PythonParseError(scan.error_text);
        case runtime::PythonImportScan::Outcome::parsed:
            break;
    }
    // This is reached only on parsed; both error cases throw before any name is added, which
    // leaves raw_imports unchanged.
    for (auto& module : scan.modules) raw_imports.insert(std::move(module));
}

PythonImport::RawImports PythonImport::get_raw_imports(const ContentsList& contents_list,
                                                       const std::string& py_file) const {
    RawImports raw_imports;
    for (std::size_t index = 0; index < contents_list.size(); ++index) {
        try {
            ast_parse(raw_imports, contents_list[index]);
        } catch (const PythonSyntaxError&) {
            // A script for another Python version fails as a whole; only its import lines
            // failing as well is worth a word.
            if (index == 1) LOG.warning("Unsupported Python version currently: %s", py_file);
        } catch (const std::exception& failure) {
            LOG.warning(failure.what());
            LOG.error("Ast parsing exception: %s", py_file);
        }
        // The reduced text is parsed only when the whole text gave no names, whether it parsed
        // without imports or failed.
        if (!raw_imports.empty()) break;
    }
    return raw_imports;
}

std::vector<std::string> PythonImport::get_imports(const std::string& py_file) const {
    ContentsList contents_list;
    try {
        std::error_code ignored;
        std::filesystem::path resolved =
            std::filesystem::weakly_canonical(std::filesystem::absolute(py_file), ignored);
        contents_list = get_contents_list(resolved.empty() ? py_file : resolved.string());
    } catch (const std::exception& failure) {
        LOG.warning(failure.what());
        return {};
    }
    std::set<std::string> top_level;
    for (const auto& module : get_raw_imports(contents_list, py_file)) {
        if (!module || module->empty()) continue;
        top_level.insert(module->substr(0, module->find('.')));
    }
    // load_stdlib sits outside the try, so a missing or unreadable stdlib list reaches the caller
    // instead of being logged.
    for (const std::string& name : load_stdlib()) top_level.erase(name);
    return {top_level.begin(), top_level.end()};
}

}  // namespace vorn::script_usage_scanner
