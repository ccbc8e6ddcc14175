/*
 * Lists the outside programs each piece of work starts and checks them against PATH before that
 * work begins. missing_programs looks each name up much as a shell would, through on_path and
 * is_executable_file. require_programs turns the result into a single exception naming every
 * absent program with the package centos_package_of records for it, so a user learns the whole
 * list at once.
 */
#include "vorn/migration_audit/tool/required_programs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::required_programs {

// tar -z starts gzip, for the collection archive as for unpacking one.
const std::vector<std::string> FULL_COLLECTION = {"yum",      "rpm",  "grep", "file", "readelf",
                                                  "ldconfig", "find", "arch", "tar",  "gzip"};
// Compared with FULL_COLLECTION it adds nm and bash and leaves out yum.
const std::vector<std::string> COMPAT_COLLECTION = {
    "rpm", "grep", "file", "readelf", "nm", "ldconfig", "find", "arch", "bash", "tar", "gzip"};
const std::vector<std::string> OFFLINE_ARCHIVE = {"tar", "gzip"};
// The databases are unpacked in the process; only their fetch starts programs.
const std::vector<std::string> REPOSITORY_METADATA = {"wget", "cp"};
// yumdownloader is not listed: the download installs yum-utils, which brings it.
const std::vector<std::string> PACKAGE_DOWNLOAD = {"yum", "cp", "df"};
const std::vector<std::string> INTEGRITY_CHECK = {"rpm"};

namespace {

// True only for a regular file the real user may execute: stat follows symlinks, so a link to an
// executable counts, while a directory with execute permission does not.
bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool on_path(const std::string& program) {
    // A name holding a slash is taken as a path and not searched for in PATH.
    if (program.find('/') != std::string::npos) return is_executable_file(program);
    const char* path = std::getenv("PATH");
    for (const auto& dir : runtime::split(path ? path : "", ":")) {
        // An empty PATH entry stands for the current directory, so "/bin::/usr/bin" also tries
        // "./<program>".
        if (is_executable_file((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
    }
    return false;
}

}  // namespace

std::string centos_package_of(const std::string& program) {
    // Names with no entry give "", and require_programs then shows the bare program name.
    static const std::map<std::string, std::string> packages = {
        {"arch", "coreutils"},   {"bash", "bash"},
        {"cp", "coreutils"},     {"df", "coreutils"},
        {"file", "file"},        {"find", "findutils"},
        {"grep", "grep"},        {"gzip", "gzip"},
        {"ldconfig", "glibc"},   {"nm", "binutils"},
        {"readelf", "binutils"}, {"rpm", "rpm"},
        {"tar", "tar"},          {"wget", "wget"},
        {"yum", "yum"},          {"yumdownloader", "yum-utils"},
    };
    const auto found = packages.find(program);
    return found == packages.end() ? "" : found->second;
}

std::vector<std::string> missing_programs(const std::vector<std::string>& programs) {
    std::vector<std::string> missing;
    for (const auto& program : programs) {
        // Only names already found missing are skipped, so each missing program is reported once;
        // a repeated name that is present is simply looked up again.
        if (std::find(missing.begin(), missing.end(), program) != missing.end()) continue;
        if (!on_path(program)) missing.push_back(program);
    }
    return missing;
}

void require_programs(const std::string& work, const std::vector<std::string>& programs) {
    const auto missing = missing_programs(programs);
    if (missing.empty()) return;
    std::vector<std::string> named;
    for (const auto& program : missing) {
        const std::string package = centos_package_of(program);
        // For missing tar and an unmapped foo, this builds "tar (package tar)" and "foo", joined
        // as "tar (package tar), foo".
        named.push_back(package.empty() ? program : program + " (package " + package + ")");
    }
    throw BaseCustomException(work + " needs programs that are not on PATH: " +
                              runtime::join(named, ", ") + "; install them and run it again");
}

}  // namespace vorn::required_programs
