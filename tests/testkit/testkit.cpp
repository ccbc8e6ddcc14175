/*
 * Implements the shared test helpers: guards that set an environment variable, make a scratch
 * folder or capture log records and undo it in their destructors, file and tree readers and
 * writers, paths into the source and build trees, and a name-service account writer allowed only
 * inside the sandbox.
 */
#include "testkit/testkit.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vorn/runtime/json_text.hpp"

namespace vorn::testkit {

namespace fs = std::filesystem;

// saved_ stays empty when the variable was unset, so the destructor unsets it again instead of
// setting an empty value.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        ::setenv(name_, saved_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vorn-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern becomes the new folder's
    // path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing, for instance when a test already
    // removed the folder.
    fs::remove_all(path_, ec);
}

LogCapture::LogCapture() : handler_(std::make_shared<logger::MemoryHandler>()) {
    logger::log().add_handler(handler_);
}

LogCapture::~LogCapture() {
    logger::log().remove_handler(handler_);
}

std::vector<std::string> LogCapture::at(logger::Level level) const {
    std::vector<std::string> out;
    for (const auto& record : handler_->records())
        if (record.level == level) out.push_back(record.message);
    return out;
}

void write_file(const fs::path& path, const std::string& content) {
    // A bare name such as "out.txt" has no parent and lands in the current folder.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Checked after writing, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::string> tree_contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Keys are relative: folder/a/b.txt under folder gives "a/b.txt".
        const std::string name = fs::relative(entry.path(), folder).string();
        // Tested first because is_regular_file follows a link and would read its target's text.
        if (entry.is_symlink()) {
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            contents[name] = read_file(entry.path());
        } else {
            contents[name] = "folder";
        }
    }
    return contents;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

fs::path fixtures_dir() {
    return source_dir() / "tests" / "fixtures";
}

// Paths at namespace scope are made before main has put these into the environment.
fs::path source_dir() {
    const char* dir = std::getenv("VORN_SOURCE_DIR");
    // Falls back to the path compiled in when the environment has none.
    return dir ? fs::path(dir) : fs::path(VORN_TEST_SOURCE_DIR);
}

std::filesystem::path built_stdlib_list() {
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    const fs::path list =
        fs::path(binary_dir ? binary_dir : VORN_TEST_BINARY_DIR) / "share" / "python-stdlib";
    if (!fs::exists(list)) throw std::runtime_error("the build wrote no " + list.string());
    return list;
}

bool in_sandbox() {
    const char* flag = std::getenv("VORN_SANDBOXED");
    return flag && std::string(flag) == "1";
}

void add_directory_account(const std::string& name, const fs::path& home) {
    if (!in_sandbox()) throw std::runtime_error("refusing to add an account outside the sandbox");
    // Rewritten on every call, replacing whatever /etc/nsswitch.conf held in the sandbox's
    // overlay.
    write_file("/etc/nsswitch.conf", "passwd: files systemd\ngroup: files systemd\n");
    // Ids rise per call within this process: the first account gets 61000, the next 61001; another
    // process starts again at 61000.
    static int next_id = 61000;
    const int id = next_id++;
    const runtime::Json record = {{"userName", name},
                                  {"uid", id},
                                  {"gid", id},
                                  {"homeDirectory", home.string()},
                                  {"disposition", "regular"}};
    write_file(fs::path("/etc/userdb") / (name + ".user"), record.dump());
}

}  // namespace vorn::testkit
