#pragma once
// Real RPMs for the tests: packages built with rpmbuild from small generated specs, and a
// private rpm database that the rpm commands of the process under test read.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"

namespace vorn::testkit {

struct RpmSpec {
    std::string name;
    std::string version = "1.0";
    std::string release = "1";
    std::string epoch;  // empty: none
    std::string arch = "noarch";
    std::string summary = "test package";
    std::string url;  // empty: none
    std::string description = "A package built for the tests.";
    std::vector<std::string> requires_;
    std::vector<std::string> provides;
    std::vector<std::string> conflicts;
    std::vector<std::string> obsoletes;
    std::vector<std::string> recommends;
    std::vector<std::string> supplements;
    // Installed path -> content.
    std::map<std::string, std::string> files;

    // name-version-release.arch, as rpm -qa prints it.
    std::string full_name() const { return name + "-" + version + "-" + release + "." + arch; }
    std::string file_name() const { return full_name() + ".rpm"; }
};

// Builds every spec (several rpmbuild runs at once) below workdir and returns the
// package files in the order of the specs.
std::vector<std::filesystem::path> build_rpms(const std::filesystem::path& workdir,
                                              const std::vector<RpmSpec>& specs);

// Points HOME at a folder whose .rpmmacros sets %_dbpath to a fresh database, so every
// rpm command of this process and its children reads and writes only that database.
// HOME comes back when the object goes.
class PrivateRpmDb {
  public:
    PrivateRpmDb();
    ~PrivateRpmDb();
    PrivateRpmDb(const PrivateRpmDb&) = delete;
    PrivateRpmDb& operator=(const PrivateRpmDb&) = delete;

    // Records the packages in the database only (no files are written, no scripts run).
    void install(const std::vector<std::filesystem::path>& rpms);
    void erase(const std::vector<std::string>& names);
    std::filesystem::path dbpath() const { return home_.path() / "rpmdb"; }
    const std::filesystem::path& home() const { return home_.path(); }

  private:
    TempDir home_;
    std::string saved_home_;
    bool had_home_ = false;
};

// Runs a shell line; a non-zero status throws with the line's output.
std::string shell(const std::string& line);

}  // namespace vorn::testkit
