#pragma once
// Helpers shared by the tests: scratch folders, captured log lines, fixture paths.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/logger/logger.hpp"

namespace vorn::testkit {

// A fresh folder below /tmp, removed with its contents when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Captures what the process-wide logger receives while the object lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> messages() const { return handler_->messages(); }
    std::vector<logger::Record> records() const { return handler_->records(); }
    // Messages logged at exactly this level.
    std::vector<std::string> at(logger::Level level) const;
    void clear() { handler_->clear(); }

  private:
    std::shared_ptr<logger::MemoryHandler> handler_;
};

// Sets an environment variable while the object lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    // Unsets it for the scope.
    ScopedEnv(const char* name, std::nullopt_t);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
// Every entry below a folder, by its path there: a file's text, a link's target after
// "-> ", "folder" for a folder. Links are not followed.
std::map<std::string, std::string> tree_contents(const std::filesystem::path& folder);

// tests/fixtures in the source tree: recorded files that tests read as they stand.
std::filesystem::path fixtures_dir();
// The source tree (VORN_SOURCE_DIR in the test environment).
std::filesystem::path source_dir();

// The Python standard-library list the build wrote (VORN_BINARY_DIR/share/python-stdlib).
std::filesystem::path built_stdlib_list();

// True inside tests/sandbox, where /opt, /var/log, /boot and /etc are throwaway.
bool in_sandbox();

// Makes an account that /etc/passwd does not hold known to the name service switch, as
// LDAP or SSSD do on a real server: a user record in /etc/userdb, which systemd's name
// service module serves once /etc/nsswitch.conf lists it for passwd. Only inside the
// sandbox, whose /etc is throwaway; throws elsewhere.
void add_directory_account(const std::string& name, const std::filesystem::path& home);

}  // namespace vorn::testkit
