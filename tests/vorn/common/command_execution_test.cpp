/*
 * Tests shell_cmd and excute_program. The tests expect shell_cmd to run an argument vector and
 * return a ShellResult with the exit status and the combined standard output and error. It also
 * logs "Running..." with the argument list and then each output line trimmed at DEBUG. A program
 * that cannot be started is logged and raised. excute_program starts a child in a given folder,
 * optionally with a given environment, and returns a ChildProcess whose output is read and which
 * is then waited for. WorkingDirectoryGuard lets tests change the working directory and still
 * check that the calls left it unchanged.
 */
#include "vorn/common/actor/command_execution.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "testkit/testkit.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Restores the process's working directory when the test ends.
class WorkingDirectoryGuard {
  public:
    WorkingDirectoryGuard() : saved_(fs::current_path()) {}
    ~WorkingDirectoryGuard() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

struct OutputCase {
    const char* written;             // what the program writes (printf format)
    const char* returned;            // the output text of the result
    std::vector<std::string> lines;  // the debug records after "Running..."
};

// Lets gtest name a failing table case by the written text, with its control characters shown
// escaped.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << runtime::repr(c.written);
}

class ShellCmdOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ShellCmdOutput, ReturnsTheTextAndLogsEachTrimmedLine) {
    const OutputCase& c = GetParam();
    testkit::LogCapture logs;
    // The text is passed as printf's format, so it must hold no % sequences.
    const ShellResult result = shell_cmd({"printf", c.written});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.returned);
    auto debug = logs.at(Level::DEBUG);
    ASSERT_FALSE(debug.empty());
    // Only the prefix is pinned; the rest repeats the written text.
    EXPECT_THAT(debug.front(), testing::StartsWith("Running... ['printf', '"));
    debug.erase(debug.begin());
    EXPECT_THAT(debug, ElementsAreArray(c.lines));
}

// The table expects the text back as written, with a line feed added when it is missing. Each line
// is logged trimmed, blank lines are logged as empty, and \r\n, a lone \r and the other separators
// in the last case all end a logged line.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellCmdOutput,
    testing::Values(OutputCase{"one\ntwo\n", "one\ntwo\n", {"one", "two"}},
                    OutputCase{"no end", "no end\n", {"no end"}},  // a line feed is added
                    OutputCase{"", "", {}},  // nothing written, nothing logged
                    OutputCase{"a\n\nb\n", "a\n\nb\n", {"a", "", "b"}},
                    OutputCase{"  padded \t\n", "  padded \t\n", {"padded"}},
                    OutputCase{"dos\r\nline\n", "dos\r\nline\n", {"dos", "line"}},
                    OutputCase{"lone\rcr\n", "lone\rcr\n", {"lone", "cr"}},
                    OutputCase{"sep\x1dpage\fu\xe2\x80\xa8z\n",
                               "sep\x1dpage\fu\xe2\x80\xa8z\n",
                               {"sep", "page", "u", "z"}}));

TEST(ShellCmd, StandardErrorArrivesInWritingOrder) {
    const ShellResult result = shell_cmd({"sh", "-c", "echo a; echo b >&2; echo c"});
    // Standard error shares one stream with standard output, so the order of writing is kept.
    EXPECT_EQ(result.output, "a\nb\nc\n");
}

TEST(ShellCmd, NonZeroStatusIsReturnedNotJudged) {
    testkit::LogCapture logs;
    const ShellResult failed = shell_cmd({"sh", "-c", "echo out; exit 3"});
    // A non-zero status is returned with the output, and nothing is logged as a warning or error.
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.output, "out\n");
    EXPECT_THAT(logs.at(Level::WARNING), IsEmpty());
    EXPECT_THAT(logs.at(Level::ERROR), IsEmpty());

    // A child killed by a signal reports the negated signal number.
    EXPECT_EQ(shell_cmd({"sh", "-c", "kill -9 $$"}).status, -9);
}

TEST(ShellCmd, MissingProgramIsLoggedAndRaised) {
    testkit::LogCapture logs;
    EXPECT_THROW(shell_cmd({"/nonexistent/vorn-tool", "x"}), runtime::FileNotFoundError);
    // The command is logged before starting it, so the record exists even though the start fails.
    EXPECT_THAT(logs.at(Level::DEBUG), ElementsAre("Running... ['/nonexistent/vorn-tool', 'x']"));
    EXPECT_THAT(
        logs.at(Level::ERROR),
        ElementsAre("Error running /nonexistent/vorn-tool: [Errno 2] No such file or directory: "
                    "'/nonexistent/vorn-tool'"));
}

TEST(ShellCmd, InvalidUtf8IsKeptWithReplacementCharacters) {
    const ShellResult result = shell_cmd({"printf", "ok \\377\\n"});
    EXPECT_EQ(result.status, 0);
    // The invalid byte is replaced with the replacement character and not dropped.
    EXPECT_EQ(result.output, "ok \xEF\xBF\xBD\n");
}

TEST(ShellCmd, ChildRunsInRootWhileTheCallerKeepsItsDirectory) {
    WorkingDirectoryGuard guard;
    testkit::TempDir dir;
    fs::current_path(dir.path());
    // Without a given folder the child runs in "/".
    EXPECT_EQ(shell_cmd({"pwd"}).output, "/\n");
    EXPECT_EQ(fs::current_path(), dir.path());
    EXPECT_THROW(shell_cmd({"/nonexistent/vorn-tool"}), runtime::OSError);
    // The caller's folder is unchanged even when starting the child fails.
    EXPECT_EQ(fs::current_path(), dir.path());
}

TEST(ExcuteProgram, MissingRootFailsAndLeavesTheDirectory) {
    WorkingDirectoryGuard guard;
    testkit::TempDir dir;
    fs::current_path(dir.path());
    // A missing folder raises before any child runs.
    EXPECT_THROW(excute_program({"true"}, (dir / "missing").string()), runtime::FileNotFoundError);
    EXPECT_EQ(fs::current_path(), dir.path());
}

TEST(ExcuteProgram, HandsBackTheRunningChildInItsDirectory) {
    testkit::TempDir dir;
    ChildProcess child =
        excute_program({"sh", "-c", "pwd; echo \"$VORN_PROBE\""}, dir.str(),
                       {.env = std::vector<std::string>{"VORN_PROBE=set", "PATH=/usr/bin:/bin"}});
    EXPECT_EQ(child.read_output(), dir.str() + "\nset\n");
    // The output is read to its end before waiting; returncode then repeats the waited status.
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.returncode(), 0);
}

TEST(ExcuteProgram, ChildGetsOnlyTheStandardDescriptors) {
    // A descriptor opened without close-on-exec must still not reach the child.
    const int leaked = ::dup(STDERR_FILENO);
    // A duplicate of fd 2 that is not close-on-exec, numbered 3 or above.
    ASSERT_GE(leaked, 3);
    ChildProcess child = excute_program({"ls", "/proc/self/fd"}, "/");
    const std::string listing = child.read_output();
    child.wait();
    ::close(leaked);
    // ls itself holds one more descriptor for the directory it lists.
    EXPECT_THAT(runtime::split(listing), testing::IsSubsetOf({"0", "1", "2", "3"}));
    // The duplicated number must not appear in the child's descriptor list.
    EXPECT_THAT(runtime::split(listing), testing::Not(testing::Contains(std::to_string(leaked))));
}

TEST(ExcuteProgram, BrokenPipeHasItsDefaultActionInTheChild) {
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const ShellResult result = shell_cmd({"sh", "-c", "yes | head -n 1"});
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(result.output, "y\n");  // yes ends by the signal, without a write error
}

}  // namespace
}  // namespace vorn::actor
