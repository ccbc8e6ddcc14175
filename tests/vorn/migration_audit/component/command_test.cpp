/*
 * Checks the command runner by starting real programs (sh, printf, dd, sleep) and reading back
 * what they return and what they log. run_single_cmd returns standard output,
 * run_single_cmd_status also returns the error text and a return code, run_mult_cmd joins stages
 * into a pipeline, and text_form writes a command as a quoted list. A testkit::LogCapture made
 * before a call collects the lines that call logs, so tests that expect silence create one first.
 * ClosedStandardStreams closes this process's own standard descriptors around one call, to show
 * the runner's pipes still reach the program on the right numbers.
 */
#include "vorn/migration_audit/component/command.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/component/command/run_failure.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::command {
namespace {

using logger::Level;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

TEST(CommandSingle, ReturnsStdoutWithUniformLineEnds) {
    testkit::LogCapture logs;
    // printf turns the escapes into a CRLF pair and a lone CR; both come back as a single "\n".
    EXPECT_EQ(Command::run_single_cmd({"printf", "a\\r\\nb\\rc\\n"}), "a\nb\nc\n");
    EXPECT_EQ(Command::run_single_cmd({"sh", "-c", "echo out; exit 3"}), "out\n");
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST(CommandSingle, StatusVariantReportsHowTheProgramEnded) {
    testkit::LogCapture logs;
    const auto failed = Command::run_single_cmd_status({"sh", "-c", "echo out; exit 3"});
    EXPECT_EQ(failed.out, "out\n");
    EXPECT_EQ(failed.returncode, 3);
    EXPECT_EQ(Command::run_single_cmd_status({"true"}).returncode, 0);
    // A program ended by a signal reports the negated signal number, here -15, not an exit status.
    EXPECT_EQ(Command::run_single_cmd_status({"sh", "-c", "kill -TERM $$"}).returncode, -SIGTERM);
    // A program that cannot start and one stopped by the timeout both leave returncode empty, so
    // callers cannot mistake either for an exit status.
    EXPECT_EQ(Command::run_single_cmd_status({"vorn-no-such-program"}).returncode, std::nullopt);
    EXPECT_EQ(Command::run_single_cmd_status({"sleep", "5"}, {.timeout = 0.2}).returncode,
              std::nullopt);
}

// A failed run's description carries the program's own complaint, so that a message made
// from it says why without a log; a program that complains endlessly gives its first lines.
TEST(CommandSingle, AFailureIsDescribedWithTheProgramsOwnWords) {
    // The expected texts show how failure_text builds a message. Standard error lines are trimmed,
    // blank ones are dropped, and the rest are joined with "; " after "exited with status N: ". At
    // most ten lines are kept, so seq 12 shows 1 to 10 and then "(and 2 more lines)". When
    // standard error holds only blanks, nothing follows the status.
    const struct {
        std::string script;
        std::string text;
    } cases[] = {
        {"exit 3", "exited with status 3"},
        {"printf '\\n \\r\\n' >&2; exit 3", "exited with status 3"},
        {"printf 'tar: a: Cannot open\\n\\n  tar: exiting now  \\r\\n' >&2; exit 2",
         "exited with status 2: tar: a: Cannot open; tar: exiting now"},
        {"echo dying >&2; kill -TERM $$", "exited with status -15: dying"},
        {"seq 12 >&2; exit 1",
         "exited with status 1: 1; 2; 3; 4; 5; 6; 7; 8; 9; 10 (and 2 more lines)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto run =
            Command::run_single_cmd_status({"sh", "-c", c.script}, {.show_error = false});
        // show_error is false so these deliberate failures add no error lines while their text is
        // compared.
        EXPECT_EQ(failure_text(run), c.text);
    }
    // The capture takes the error line that a failed start logs. With no return code, failure_text
    // gives "could not run".
    testkit::LogCapture logs;
    EXPECT_EQ(failure_text(Command::run_single_cmd_status({"vorn-no-such-program"})),
              "could not run");
}

// A program that writes past the file-size bound ends with SIGXFSZ, its file cut at the
// bound; within it, it runs as any other, and one that cannot start is still reported.
// The runner's own limits are what they were before.
TEST(CommandSingle, AFileSizeBoundStopsTheProgramThatPassesIt) {
    // Both limits of the test process are recorded so the end can show the file-size bound applied
    // only to the child.
    rlimit file_before{}, core_before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &file_before), 0);
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core_before), 0);
    testkit::TempDir tmp;
    const std::string file = (tmp / "out").string();
    // The bound is 1 << 20 = 1048576 bytes. dd writes 48 × 65536 = 3145728 bytes, three times
    // that, so the write that crosses it raises SIGXFSZ and the file stops at exactly 1048576.
    const RunOptions bounded{.max_file_size = 1 << 20};
    EXPECT_EQ(
        Command::run_single_cmd_status(
            {"dd", "if=/dev/zero", "of=" + file, "bs=65536", "count=48", "status=none"}, bounded)
            .returncode,
        -SIGXFSZ);
    EXPECT_EQ(std::filesystem::file_size(file), 1u << 20);
    // A 1000-byte write stays inside the bound. The shell then kills itself with SIGPIPE, showing
    // that another signal is reported as usual while the bound is set.
    const auto within = Command::run_single_cmd_status(
        {"sh", "-c", "head -c 1000 /dev/zero > '" + file + "' && kill -PIPE $$"}, bounded);
    EXPECT_EQ(within.returncode, -SIGPIPE);
    EXPECT_EQ(std::filesystem::file_size(file), 1000u);
    // Even a one-byte bound does not hide a failed start: the missing program still raises
    // FileNotFoundError.
    EXPECT_THROW(Command::run_single_cmd_status({"vorn-no-such-program"},
                                                {.raise_exception = true, .max_file_size = 1}),
                 runtime::FileNotFoundError);
    rlimit file_after{}, core_after{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &file_after), 0);
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core_after), 0);
    EXPECT_EQ(file_after.rlim_cur, file_before.rlim_cur);
    EXPECT_EQ(file_after.rlim_max, file_before.rlim_max);
    EXPECT_EQ(core_after.rlim_cur, core_before.rlim_cur);
    EXPECT_EQ(core_after.rlim_max, core_before.rlim_max);
}

// Progress on standard error (wget's, for one) must not read as a failure: only a
// program that failed has its standard error logged as an error.
TEST(CommandSingle, StandardErrorIsAnErrorOnlyWhenTheProgramFailed) {
    // errors and debug hold the exact lines expected at each level. Standard error is logged with
    // its line ends removed, so "one\ntwo" logs as "onetwo".
    struct Case {
        std::string script;
        bool show_error;
        std::vector<std::string> errors;
        std::vector<std::string> debug;
    };
    // A nonzero exit or a signal logs standard error at ERROR, even when it is only blanks. A zero
    // exit with show_error logs it at DEBUG as "command standard error:". With show_error false
    // nothing is logged either way.
    const std::vector<Case> cases = {
        {"echo ok; printf 'one\\ntwo\\n' >&2; exit 1",
         true,
         {"command execute ERROR,Because:onetwo"},
         {}},
        {"printf '\\n\\r\\n' >&2; exit 4", true, {"command execute ERROR,Because:"}, {}},
        {"echo bad >&2; kill -TERM $$", true, {"command execute ERROR,Because:bad"}, {}},
        {"echo ok; printf '200 OK\\nsaved\\n' >&2",
         true,
         {},
         {"command standard error:200 OKsaved"}},
        {"echo bad >&2; exit 1", false, {}, {}},
        {"echo fine >&2", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        testkit::LogCapture logs;
        Command::run_single_cmd({"sh", "-c", c.script}, {.show_error = c.show_error});
        EXPECT_EQ(logs.at(Level::ERROR), c.errors);
        EXPECT_EQ(logs.at(Level::DEBUG), c.debug);
    }
}

TEST(CommandSingle, MissingProgramLogsAndReturnsEmptyOrRaises) {
    testkit::LogCapture logs;
    // A missing program gives an empty string and one "Command error : " line instead of an
    // exception.
    EXPECT_EQ(Command::run_single_cmd({"vorn-no-such-program"}), "");
    ASSERT_EQ(logs.at(Level::ERROR).size(), 1u);
    EXPECT_THAT(logs.at(Level::ERROR)[0], StartsWith("Command error : "));
    logs.clear();
    EXPECT_THROW(Command::run_single_cmd({"vorn-no-such-program"}, {.raise_exception = true}),
                 runtime::FileNotFoundError);
    EXPECT_EQ(logs.at(Level::ERROR).size(), 1u);
    // An argument holding a NUL byte cannot be passed to a program, so it is refused with
    // ValueError.
    EXPECT_THROW(
        Command::run_single_cmd({"echo", std::string("a\0b", 3)}, {.raise_exception = true}),
        runtime::ValueError);
}

TEST(CommandSingle, EmptyArgumentListIsNotHandled) {
    testkit::LogCapture logs;
    // An empty argument list throws even without raise_exception, and it logs nothing.
    EXPECT_THROW(Command::run_single_cmd({}), runtime::ValueError);
    EXPECT_THAT(logs.messages(), IsEmpty());
}

bool process_alive(pid_t pid) {
    // Signal 0 sends nothing; kill returns 0 only while the process exists and this test may
    // signal it.
    return ::kill(pid, 0) == 0;
}

TEST(CommandSingle, TimeoutKillsTheChildAndItsGroup) {
    testkit::TempDir dir;
    const std::string pid_file = (dir / "grandchild").string();
    testkit::LogCapture logs;
    const auto start = std::chrono::steady_clock::now();
    // The shell starts sleep 30 in the background, saves its pid to the file and waits. The
    // grandchild therefore outlives the shell unless the whole group is killed.
    const std::vector<std::string> cmd = {"sh", "-c",
                                          "sleep 30 & echo $! > " + pid_file + "; wait"};
    EXPECT_EQ(Command::run_single_cmd(cmd, {.timeout = 0.5}), "");
    // Ten seconds is far below the 30-second sleep, showing the runner returned without waiting
    // for the grandchild.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_THAT(logs.at(Level::ERROR), ElementsAre("Command timeout : " + Command::text_form(cmd)));
    const pid_t grandchild = std::stoi(testkit::read_file(pid_file));
    // The kill may take a moment to take effect, so this polls up to 100 × 20 ms = 2 s before
    // judging.
    for (int i = 0; i < 100 && process_alive(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(process_alive(grandchild));
    // With raise_exception, a timeout becomes TimeoutExpired instead of an empty string.
    EXPECT_THROW(Command::run_single_cmd({"sleep", "5"}, {.timeout = 0.2, .raise_exception = true}),
                 runtime::TimeoutExpired);
}

TEST(CommandSingle, WithoutTimeoutWaitsForTheProgram) {
    EXPECT_EQ(Command::run_single_cmd({"sh", "-c", "sleep 0.3; echo done"}), "done\n");
}

TEST(CommandSingle, InvalidUtf8OutputIsKeptWithReplacements) {
    testkit::LogCapture logs;
    // Byte \377 is not valid UTF-8 and comes back as U+FFFD (EF BF BD). The literal is split so
    // that "desc" is not read as more hex digits of \xBD.
    EXPECT_EQ(Command::run_single_cmd({"printf", "pkg\\377desc\\n"}),
              "pkg\xEF\xBF\xBD"
              "desc\n");
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST(CommandSingle, ChildLeadsASessionOfItsOwn) {
    // Fields 1 and 6 of /proc/<pid>/stat are the process id and its session id.
    const auto fields = runtime::split(Command::run_single_cmd({"sh", "-c", "cat /proc/$$/stat"}));
    ASSERT_GE(fields.size(), 6u);
    EXPECT_EQ(fields[0], fields[5]);
    EXPECT_NE(fields[5], std::to_string(::getsid(0)));
}

// rpm's answers are recognised by their English texts, so no child may speak the
// user's language; the rest of the environment passes unchanged.
TEST(CommandSingle, ChildrenRunInTheCLocale) {
    testkit::ScopedEnv lc_all("LC_ALL", "de_DE.UTF-8");
    testkit::ScopedEnv language("LANGUAGE", "de:fr");
    testkit::ScopedEnv marker("VORN_TEST_MARKER", "kept");
    // ${LANGUAGE-unset} prints "unset" only when LANGUAGE is absent, so the expected line proves
    // the runner removes LANGUAGE rather than emptying it, while forcing LC_ALL=C.
    const std::string printed = "LC_ALL=$LC_ALL LANGUAGE=${LANGUAGE-unset} $VORN_TEST_MARKER";
    const std::string expected = "LC_ALL=C LANGUAGE=unset kept\n";
    EXPECT_EQ(Command::run_single_cmd({"sh", "-c", "echo " + printed}), expected);
    // Each pipeline stage gets the same environment; the echo stage's line passes through cat
    // unchanged.
    EXPECT_EQ(Command::run_mult_cmd({{"sh", "-c", "echo " + printed}, {"cat"}}), expected);
}

// What a program must get through neither its command line nor a file (a password) comes
// on its standard input, whole, and then the end of it; text a pipe cannot hold at once is
// refused before the program starts, rather than stalling the run.
TEST(CommandSingle, GivenInputArrivesThroughAPipeAndEnds) {
    testkit::LogCapture logs;
    // cat copies standard input, echo adds a line break, and readlink shows that descriptor 0 is a
    // pipe.
    const std::string read_back = "cat; echo; readlink /proc/$$/fd/0";
    const std::string printed =
        Command::run_single_cmd({"sh", "-c", read_back}, {.input = "http://a:b@h/r\n"});
    EXPECT_THAT(printed, StartsWith("http://a:b@h/r\n\npipe:["));
    // Empty input still ends standard input, so wc counts 0 and exits instead of waiting.
    EXPECT_EQ(Command::run_single_cmd({"sh", "-c", "wc -c"}, {.input = ""}), "0\n");
    EXPECT_EQ(Command::run_single_cmd({"sh", "-c", "wc -c"}, {.input = std::string(60000, 'x')}),
              "60000\n");

    // 8 × 1024 × 1024 = 8388608, the byte count the refusal message quotes. The 60000 bytes above
    // were accepted.
    const std::string too_much(8 * 1024 * 1024, 'x');
    try {
        Command::run_single_cmd({"true"}, {.raise_exception = true, .input = too_much});
        ADD_FAILURE() << "the input went through";
    } catch (const runtime::ValueError& e) {
        EXPECT_THAT(e.what(),
                    HasSubstr("standard input of 8388608 bytes is more than a pipe holds"));
    }
    logs.clear();
    // Without raise_exception the same refusal gives an empty return code and one "Command error :
    // " line. "true" is never started.
    EXPECT_EQ(Command::run_single_cmd_status({"true"}, {.input = too_much}).returncode,
              std::nullopt);
    ASSERT_EQ(logs.at(Level::ERROR).size(), 1u);
    EXPECT_THAT(logs.at(Level::ERROR)[0], StartsWith("Command error : standard input of"));
}

// A program that reads a file by name gets the text on descriptor 3, the only one beyond
// the standard three that it inherits, its standard input staying the runner's own; the
// environment entries given replace the runner's own of those names.
TEST(CommandSingle, InputOnDescriptor3AndGivenEnvironmentReachTheProgramAlone) {
    const testkit::ScopedEnv home("HOME", "/root/own");
    const testkit::ScopedEnv marker("VORN_TEST_MARKER", "kept");
    // The script prints descriptor 3's text and then the numbers of the shell's open descriptors;
    // the -e test drops entries whose link no longer resolves. It then shows where descriptors 0
    // and 3 point, the three variables, and how many HOME= entries the environment holds.
    const std::string read_back =
        "cat /proc/self/fd/3; echo; "
        "for f in /proc/$$/fd/*; do [ -e $f ] && printf '%s ' ${f##*/}; done; echo; "
        "readlink /proc/$$/fd/0 /proc/$$/fd/3; echo \"$HOME $VORN_TEST_MARKER $EXTRA\"; "
        "env | grep -c '^HOME='";
    const auto lines = runtime::splitlines(Command::run_single_cmd(
        {"sh", "-c", read_back}, {.input = "machine \"h\" login \"a\" password \"b\"\n",
                                  .input_descriptor = kFirstExtraDescriptor,
                                  .environment = {"HOME=/tmp/private", "EXTRA=x y"}}));
    ASSERT_THAT(lines, SizeIs(7));
    EXPECT_EQ(lines[0], "machine \"h\" login \"a\" password \"b\"");
    EXPECT_EQ(lines[1], "");
    // Only 0 to 3 are open, so no other descriptor of the runner leaks into the program.
    EXPECT_EQ(lines[2], "0 1 2 3 ");
    EXPECT_THAT(lines[3], Not(StartsWith("pipe:")));
    EXPECT_THAT(lines[4], StartsWith("pipe:["));
    EXPECT_EQ(lines[5], "/tmp/private kept x y");
    EXPECT_EQ(lines[6], "1");

    try {
        Command::run_single_cmd({"true"}, {.raise_exception = true,
                                           .input = std::string(8 * 1024 * 1024, 'x'),
                                           .input_descriptor = kFirstExtraDescriptor});
        ADD_FAILURE() << "the input went through";
    } catch (const runtime::ValueError& e) {
        // The refusal message for descriptor-3 input names the descriptor, unlike the
        // standard-input one.
        EXPECT_THAT(e.what(), HasSubstr("input on descriptor 3 of 8388608 bytes is more than"));
    }
}

// The standard streams of this process that are closed while the object lives, as a
// runner started without them has them; gtest writes nothing meanwhile.
class ClosedStandardStreams {
  public:
    explicit ClosedStandardStreams(const std::vector<int>& closed) {
        for (const int fd : closed) {
            // The copy is taken at 10 or above with close-on-exec, so it neither takes a low
            // number the runner would reuse nor leaks into children.
            saved_.emplace_back(fd, ::fcntl(fd, F_DUPFD_CLOEXEC, 10));
            ::close(fd);
        }
    }
    // dup2 puts each saved copy back on its original number, then the copy is closed.
    ~ClosedStandardStreams() {
        for (const auto& [fd, copy] : saved_) {
            ::dup2(copy, fd);
            ::close(copy);
        }
    }
    // Copying is deleted, since two objects would restore and close the same descriptors twice.
    ClosedStandardStreams(const ClosedStandardStreams&) = delete;
    ClosedStandardStreams& operator=(const ClosedStandardStreams&) = delete;

  private:
    // Pairs of an original descriptor and the high copy that holds it while it is closed.
    std::vector<std::pair<int, int>> saved_;
};

// The runner's own pipes then take the lowest free numbers, those of the copies the
// program gets: each still reaches the program on its own descriptor.
TEST(CommandSingle, PipesReachTheProgramWhenTheRunnerHasAStandardStreamClosed) {
    // Each set of closed streams is paired with input on standard input and input on descriptor 3.
    const std::vector<std::vector<int>> closed_sets = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
    for (const auto& closed : closed_sets) {
        for (const int descriptor : {kStandardInput, kFirstExtraDescriptor}) {
            SCOPED_TRACE(testing::PrintToString(closed) + " input on " +
                         std::to_string(descriptor));
            const std::string program =
                descriptor == kStandardInput ? "cat" : "cat /proc/self/fd/3";
            // run lives outside the inner block, so the streams are reopened before gtest writes
            // any expectation output.
            CompletedRun run;
            {
                const ClosedStandardStreams closing(closed);
                // The 20-second timeout turns a misrouted pipe into a failed run instead of a hung
                // test.
                run = Command::run_single_cmd_status(
                    {"sh", "-c", program + "; echo to-error >&2"},
                    {.timeout = 20, .input = "the input\n", .input_descriptor = descriptor});
            }
            EXPECT_EQ(run.returncode, 0);
            EXPECT_EQ(run.out, "the input\n");
            EXPECT_EQ(run.err, "to-error\n");
        }
    }
}

TEST(CommandText, CommandsAreWrittenAsQuotedLists) {
    // A pipeline prints as a list of lists, each argument in single quotes.
    EXPECT_EQ(Command::text_form(
                  std::vector<std::vector<std::string>>{{"ldconfig", "-p"}, {"grep", "libz"}}),
              "[['ldconfig', '-p'], ['grep', 'libz']]");
    EXPECT_EQ(Command::text_form(std::vector<std::string>{"rpm", "-qa"}), "['rpm', '-qa']");
}

TEST(CommandPipeline, LastStageOutputAndStatusRules) {
    testkit::LogCapture logs;
    EXPECT_EQ(Command::run_mult_cmd({{"printf", "libz.so\\nlibc.so\\n"}, {"grep", "libz"}}),
              "libz.so\n");
    EXPECT_EQ(Command::run_mult_cmd({{"printf", "a\\nb\\n"}, {"grep", "x"}}), "");
    EXPECT_EQ(
        Command::run_mult_cmd({{"printf", "a b\\n"}, {"grep", "a"}, {"cut", "-d", " ", "-f2"}}),
        "b\n");
    // Status 0 with standard error, and earlier stages' standard error: no line.
    Command::run_mult_cmd(
        {{"sh", "-c", "echo noise >&2; echo x"}, {"sh", "-c", "cat; echo warn >&2"}});
    EXPECT_THAT(logs.messages(), IsEmpty());
    // Only the last stage's status decides: its failure logs that stage's standard error as the
    // error text.
    Command::run_mult_cmd({{"echo", "x"}, {"sh", "-c", "echo broke >&2; exit 2"}});
    EXPECT_THAT(logs.at(Level::ERROR), ElementsAre("command execute ERROR,Because:broke"));
}

TEST(CommandPipeline, StartFailureStopsAtTheFailingStage) {
    testkit::TempDir dir;
    const std::string marker = (dir / "third-ran").string();
    testkit::LogCapture logs;
    EXPECT_EQ(
        Command::run_mult_cmd({{"sleep", "0.1"}, {"vorn-no-such-program"}, {"touch", marker}}), "");
    EXPECT_EQ(logs.at(Level::ERROR).size(), 1u);
    // The 200 ms wait gives a third stage, had it been started, time to create the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CommandPipeline, EmptyCommandListIsOneErrorLine) {
    testkit::LogCapture logs;
    // Unlike an empty single command, an empty pipeline does not throw; it logs one error and
    // returns "".
    EXPECT_EQ(Command::run_mult_cmd({}), "");
    ASSERT_EQ(logs.at(Level::ERROR).size(), 1u);
    EXPECT_THAT(logs.at(Level::ERROR)[0], StartsWith("Command error : "));
}

TEST(CommandPipeline, TimeoutIsAlwaysRaised) {
    testkit::LogCapture logs;
    const std::vector<std::vector<std::string>> cmds = {{"echo", "x"}, {"sleep", "5"}};
    // A pipeline timeout throws TimeoutExpired even without raise_exception, after logging the
    // command in its text form.
    EXPECT_THROW(Command::run_mult_cmd(cmds, {.timeout = 0.2}), runtime::TimeoutExpired);
    EXPECT_THAT(logs.at(Level::ERROR),
                ElementsAre("Command timeout : [['echo', 'x'], ['sleep', '5']]"));
}

TEST(CommandPipeline, LargeOutputOnBothStreamsDoesNotStall) {
    // 300000 bytes on each stream is far beyond one pipe's capacity. A runner that read one stream
    // to its end before the other would stall, and the 20-second timeout bounds that wait.
    const std::string script =
        "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o; "
        "exit 1";
    testkit::LogCapture logs;
    const std::string out = Command::run_single_cmd({"sh", "-c", script}, {.timeout = 20});
    EXPECT_EQ(out.size(), 300000u);
    ASSERT_EQ(logs.at(Level::ERROR).size(), 1u);
    // The logged line is the prefix plus all 300000 bytes: standard error is kept whole, not cut.
    EXPECT_EQ(logs.at(Level::ERROR)[0].size(),
              std::string("command execute ERROR,Because:").size() + 300000);
}

}  // namespace
}  // namespace vorn::command
