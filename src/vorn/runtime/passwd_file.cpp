/*
 * Looks up home directories by reading a passwd-format file entry by entry with fgetpwent_r. The
 * entries are checked against a name or a user id, and the home of the first entry that matches is
 * returned.
 */
#include "vorn/runtime/passwd_file.hpp"

#include <pwd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::runtime {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::optional<std::string> first_home(const std::string& passwd_file,
                                      const std::function<bool(const passwd&)>& matches) {
    // "e" opens the file close-on-exec; a file that cannot be opened gives no result.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(passwd_file.c_str(), "re"));
    if (!file) return std::nullopt;
    passwd entry{};
    passwd* read = nullptr;
    std::vector<char> buffer(4096);
    while (true) {
        const int error = ::fgetpwent_r(file.get(), &entry, buffer.data(), buffer.size(), &read);
        // The buffer doubles each time it is too small, 4096 then 8192 and so on, until the entry
        // fits.
        if (error == ERANGE) {
            // A line longer than the buffer: read it again into a larger one.
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // The end of the file, or a failed read: no more entries.
        if (error != 0 || read == nullptr) return std::nullopt;
        // An entry without a home field yields an empty string, not none.
        if (matches(entry)) return std::string(entry.pw_dir ? entry.pw_dir : "");
    }
}

}  // namespace

std::optional<std::string> home_of_user(const std::string& user, const std::string& passwd_file) {
    // An empty name matches nothing, and the file is not read.
    if (user.empty()) return std::nullopt;
    return first_home(passwd_file, [&](const passwd& entry) {
        return entry.pw_name != nullptr && user == entry.pw_name;
    });
}

std::optional<std::string> home_of_uid(uid_t uid, const std::string& passwd_file) {
    return first_home(passwd_file, [&](const passwd& entry) { return entry.pw_uid == uid; });
}

}  // namespace vorn::runtime
