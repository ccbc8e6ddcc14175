#pragma once
// Stand-ins on PATH for the programs Debian lacks (yum, and bash's --rpm-requires mode),
// and the member list of a collection archive.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::collect_testing {

// Puts a folder of scripts first on PATH while the object lives.
class FakePrograms {
  public:
    FakePrograms() : saved_path_(std::getenv("PATH")) {
        ::setenv("PATH", (dir_.str() + ":" + saved_path_).c_str(), 1);
    }
    ~FakePrograms() { ::setenv("PATH", saved_path_.c_str(), 1); }

    void add(const std::string& name, const std::string& script) {
        const auto path = dir_ / name;
        testkit::write_file(path, "#!/bin/sh\n" + script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // yum logs its arguments, one call a line.
    void add_yum() { add("yum", "echo \"$*\" >> " + log_path() + "\n"); }
    std::string log_path() const { return (dir_ / "calls.log").string(); }
    // bash --rpm-requires prints executable(NAME) for each word the script's lines begin with.
    void add_rpm_requires_bash() {
        add("bash",
            "if [ \"$1\" = --rpm-requires ]; then\n"
            "  grep -v '^#' \"$2\" | awk 'NF { print \"executable(\" $1 \")\" }'\n"
            "  exit 0\nfi\nexec /bin/bash \"$@\"\n");
    }

  private:
    testkit::TempDir dir_;
    std::string saved_path_;
};

inline std::vector<std::string> archive_members(const std::string& archive) {
    return runtime::split(runtime::strip(testkit::shell("tar -tzf '" + archive + "'")), "\n");
}

}  // namespace vorn::collect_testing
