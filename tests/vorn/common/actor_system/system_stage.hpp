#pragma once
// Scenery for the system operations of the action library, all inside the test sandbox:
// recording stand-ins for programs, a fixture file bound over a system file, and a
// private rpm database of fileless packages.
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"

namespace vorn::actor::test {

// A program that records each run's arguments and answers with the status and output the
// test set for that run (or for every run). Placed in a folder the test puts first on
// PATH, or at a fixed path such as /usr/sbin/grubby.
class RecordingProgram {
  public:
    // extra_script: shell lines run before answering, for instance to record which marker
    // files exist at that moment (appended to <name>.notes).
    RecordingProgram(std::filesystem::path program, std::filesystem::path state_dir,
                     const std::string& extra_script = "");

    // Status and output of run number `run` (counted from 1); run 0 sets the default.
    void answer(int run, int status, const std::string& output = "") const;
    // The argument vectors of the runs so far, the program path first.
    std::vector<std::vector<std::string>> calls() const;
    std::string notes() const;

  private:
    std::filesystem::path program_;
    std::filesystem::path state_;
};

// A folder of stand-ins placed first on PATH for the life of the object.
class StandInPath {
  public:
    StandInPath();
    ~StandInPath();
    RecordingProgram add(const std::string& name, const std::string& extra_script = "") const;
    const std::filesystem::path& dir() const { return bin_; }

  private:
    testkit::TempDir dir_;
    std::filesystem::path bin_;
    std::string saved_path_;
};

// Bind-mounts a file with the given content over target (a sandbox mount, gone with it).
void bind_fixture_over(const std::string& target, const std::string& content);

// Runs a command line through bash; its exit status.
int run_shell(const std::string& command_line);

// HOME with a .rpmmacros that points rpm at a database of its own, filled with fileless
// noarch packages given as name-version-release.
class PrivateRpmDatabase {
  public:
    explicit PrivateRpmDatabase(const std::vector<std::string>& nvrs);
    ~PrivateRpmDatabase();
    // The installed packages as rpm -qa lists them, sorted.
    std::vector<std::string> installed() const;
    // Points rpm at a database it cannot open, so that every query fails.
    void break_database() const;

  private:
    testkit::TempDir home_;
    std::string saved_home_;
};

}  // namespace vorn::actor::test
