/*
 * Builds the test helpers for system operations. RecordingProgram writes a bash script at a
 * program path. Each run counts itself in a state folder, appends its arguments to "calls" and the
 * output of any extra script to "notes", then answers from status and out files chosen by run
 * number. answer writes those files, and calls and notes read the records back. StandInPath owns a
 * temporary folder whose bin is put first on PATH and hands each program a state folder under the
 * same folder. PrivateRpmDatabase points HOME at a temporary folder whose .rpmmacros redirects rpm
 * and rpmbuild, then builds and installs fileless packages. Destructors undo the environment
 * changes, so these objects must outlive the code they serve.
 */
#include "system_stage.hpp"

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "vorn/runtime/text.hpp"

namespace vorn::actor::test {

namespace fs = std::filesystem;

namespace {

void make_executable(const fs::path& path) {
    // Mode 0755: the owner may rewrite the script, and everyone may run it.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// Collects the command's whole standard output; its exit status is ignored.
std::string output_of(const std::string& command_line) {
    std::string out;
    FILE* pipe = ::popen(command_line.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    char buffer[4096];
    // fread returns 0 at end of output or on error, which ends the loop.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

}  // namespace

RecordingProgram::RecordingProgram(fs::path program, fs::path state_dir,
                                   const std::string& extra_script)
    : program_(std::move(program)), state_(std::move(state_dir) / program_.filename()) {
    // Stand-ins may sit at fixed program paths, which only the sandbox makes throwaway.
    if (!testkit::in_sandbox())
        throw std::runtime_error("refusing to place " + program_.string() + " outside the sandbox");
    fs::create_directories(state_);
    // Each run appends its arguments, separated by the unit separator, as one line, then
    // answers with the output and status set for its run number (or for run 0).
    std::string script = R"SH(#!/bin/bash
state='@STATE@'
run=$(( $(cat "$state/count" 2>/dev/null || echo 0) + 1 ))
echo "$run" > "$state/count"
{ printf '%s' "$0"; printf '\x1f%s' "$@"; printf '\n'; } >> "$state/calls"
{
:
@EXTRA@
} >> "$state/notes"
pick() { if [ -e "$state/$1.$run" ]; then echo "$state/$1.$run"; else echo "$state/$1.0"; fi; }
out=$(pick out); [ -e "$out" ] && cat "$out"
status=$(pick status); [ -e "$status" ] && exit "$(cat "$status")"
exit 0
)SH";
    // @STATE@ is replaced first, so text in extra_script is inserted as is. The ':' no-op in the
    // script keeps the brace group valid bash when extra_script is empty.
    script = runtime::replace_all(script, "@STATE@", state_.string());
    testkit::write_file(program_, runtime::replace_all(script, "@EXTRA@", extra_script));
    make_executable(program_);
}

// Run 0 is the fallback. For example, answer(1, 1) fails only the first run; later runs use run
// 0's files or, lacking them, exit 0 with no output.
void RecordingProgram::answer(int run, int status, const std::string& output) const {
    testkit::write_file(state_ / ("status." + std::to_string(run)), std::to_string(status));
    testkit::write_file(state_ / ("out." + std::to_string(run)), output);
}

std::vector<std::vector<std::string>> RecordingProgram::calls() const {
    std::vector<std::vector<std::string>> calls;
    if (!fs::exists(state_ / "calls")) return calls;
    for (const auto& line : runtime::splitlines(testkit::read_file(state_ / "calls")))
        calls.push_back(runtime::split(line, "\x1f"));
    return calls;
}

std::string RecordingProgram::notes() const {
    // Empty before the first run, which is what creates the file.
    return fs::exists(state_ / "notes") ? testkit::read_file(state_ / "notes") : "";
}

// bin_ is built from dir_, which the header declares first and so is already constructed.
StandInPath::StandInPath() : bin_(dir_ / "bin") {
    fs::create_directories(bin_);
    const char* path = std::getenv("PATH");
    // An unset PATH is treated as empty. The bin folder goes in front, so its programs shadow
    // same-named system ones.
    saved_path_ = path ? path : "";
    ::setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
}

StandInPath::~StandInPath() {
    ::setenv("PATH", saved_path_.c_str(), 1);
}

RecordingProgram StandInPath::add(const std::string& name, const std::string& extra_script) const {
    // All programs of one StandInPath share dir_/state, kept apart by file name.
    return RecordingProgram(bin_ / name, dir_ / "state", extra_script);
}

void bind_fixture_over(const std::string& target, const std::string& content) {
    if (!testkit::in_sandbox())
        throw std::runtime_error("refusing to bind over " + target + " outside the sandbox");
    // The fixture file sits under /mnt and is named after the target's file name.
    const fs::path fixture = fs::path("/mnt") / ("fixture-" + fs::path(target).filename().string());
    testkit::write_file(fixture, content);
    // A bind mount needs an existing target; the target then shows the fixture's content until the
    // mount goes away.
    if (::mount(fixture.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("bind over " + target + ": " + std::strerror(errno));
}

int run_shell(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    // Exit status on a normal exit; -1 when the command did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateRpmDatabase::PrivateRpmDatabase(const std::vector<std::string>& nvrs) {
    const char* home = std::getenv("HOME");
    saved_home_ = home ? home : "";
    const fs::path root = home_.path();
    // _dbpath and _topdir place rpm's database and rpmbuild's tree inside the temporary home; they
    // take effect once HOME is switched below.
    testkit::write_file(root / ".rpmmacros", "%_dbpath " + (root / "rpmdb").string() +
                                                 "\n%_topdir " + (root / "rpmbuild").string() +
                                                 "\n");
    ::setenv("HOME", root.c_str(), 1);
    // One rpmbuild recipe whose subpackages are the test packages: a single rpmbuild run builds
    // them all.
    std::string spec =
        "Name: vorn-test-packages\nVersion: 1\nRelease: 1\nSummary: test packages\nLicense: MIT\n"
        "BuildArch: noarch\n%description\nTest packages.\n";
    for (const auto& nvr : nvrs) {
        // Splits at the last two hyphens: "systemd-239-42.test" gives name "systemd", version
        // "239" and release "42.test".
        const auto parts = runtime::rsplit(nvr, "-", 2);
        spec += "%package -n " + parts[0] + "\nVersion: " + parts[1] + "\nRelease: " + parts[2] +
                "\nSummary: test package\n%description -n " + parts[0] +
                "\nA fileless package.\n%files -n " + parts[0] + "\n";
    }
    testkit::write_file(root / "packages.spec", spec);
    const std::string specs = " '" + (root / "packages.spec").string() + "'";
    const std::string rpms = (root / "rpmbuild" / "RPMS" / "noarch").string();
    // The glob is left outside the quotes so that the shell expands it to every built package.
    // --nodeps keeps dependency checks from stopping the install, and either step failing aborts
    // the fixture.
    if (run_shell("rpmbuild --quiet -bb" + specs + " >/dev/null 2>&1") != 0 ||
        run_shell("rpm --initdb && rpm -i --nodeps '" + rpms + "'/*.rpm >/dev/null 2>&1") != 0)
        throw std::runtime_error("cannot build or install the test packages");
}

PrivateRpmDatabase::~PrivateRpmDatabase() {
    ::setenv("HOME", saved_home_.c_str(), 1);
}

void PrivateRpmDatabase::break_database() const {
    // A regular file, so a database path beneath it can never be created or opened.
    testkit::write_file(home_ / "not-a-directory", "");
    // The rewritten .rpmmacros no longer sets _topdir.
    testkit::write_file(home_ / ".rpmmacros",
                        "%_dbpath " + (home_ / "not-a-directory" / "db").string() + "\n");
}

std::vector<std::string> PrivateRpmDatabase::installed() const {
    auto lines = runtime::splitlines(output_of("rpm -qa"));
    // Sorted so that tests can compare lists without depending on rpm's order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace vorn::actor::test
