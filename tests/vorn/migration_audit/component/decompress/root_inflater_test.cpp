/*
 * Tests RootInflater, the base that runs an unpacking program inside the destination folder. The
 * cases cover its default limits and its refusal when not subclassed, how the source reaches cmd,
 * how failures are reported, and that the working directory is restored every time. A seccomp
 * filter then refuses unnamed files, so UnpackTarget's hidden named fallback is checked alongside
 * the unnamed path when a run is ended by a signal mid-unpack.
 */
#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "inflate_fixture.hpp"
#include "testkit/waiting_child.hpp"
#include "vorn/migration_audit/component/decompress/root_inflater/unpack_target.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::root_inflater {
namespace {

using inflate_test::cwd;
using testing::ElementsAre;

// An extractor whose "unpacking" program is chosen by the test.
class ProgramInflater : public RootInflater {
  public:
    // _verify does nothing here, so these tests exercise only the run of the chosen program.
    explicit ProgramInflater(std::vector<std::string> program) { cmd = std::move(program); }
    void _verify(const std::string&, const std::string&) override {}
};

TEST(RootInflater, BaseRefusesWithItsLimitsAndLeavesTheWorkingDirectory) {
    testkit::TempDir dest;
    testkit::LogCapture logs;
    RootInflater base;
    EXPECT_EQ(base.max_file_count, 500000);
    // 5368709120 is 5 × 1024³ bytes.
    EXPECT_EQ(base.max_size, 5368709120);
    EXPECT_TRUE(base.cmd.empty());
    const std::string before = cwd();
    try {
        base.decompress("/nowhere/x.tar.gz", dest.str());
        FAIL() << "no error";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "This function must be overridden");
    }
    EXPECT_EQ(cwd(), before);
    // The limits are logged exactly once, even though the call then throws.
    EXPECT_THAT(logs.messages(), ElementsAre("max file size: 5368709120, max file count: 500000"));
}

TEST(RootInflater, RunsInsideTheDestinationWithOnlyTheCurrentSource) {
    testkit::TempDir dest;
    ProgramInflater touch({"touch"});
    const std::string before = cwd();
    // The relative names land in dest only if the program runs there. cmd staying {"touch"}
    // afterwards shows the source is added for each run, not kept in cmd.
    touch.decompress("first", dest.str());
    touch.decompress("second", dest.str());
    EXPECT_TRUE(std::filesystem::exists(dest / "first"));
    EXPECT_TRUE(std::filesystem::exists(dest / "second"));
    EXPECT_THAT(touch.cmd, ElementsAre("touch"));
    EXPECT_EQ(cwd(), before);
}

TEST(RootInflater, FailedOrMissingProgramIsAnErrorAndTheDirectoryIsRestored) {
    testkit::TempDir dest;
    const std::string before = cwd();
    ProgramInflater failing({"false"});
    try {
        failing.decompress("/data/a.bz2", dest.str());
        FAIL() << "no error";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "Decompress /data/a.bz2 failed");
    }
    EXPECT_EQ(cwd(), before);

    ProgramInflater missing({"vorn-no-such-unpacker"});
    // A program that cannot be found, and below it a destination that does not exist, raise
    // FileNotFoundError rather than the "failed" BaseCustomException.
    EXPECT_THROW(missing.decompress("a.bz2", dest.str()), runtime::FileNotFoundError);
    EXPECT_EQ(cwd(), before);

    EXPECT_THROW(failing.decompress("a.bz2", (dest / "absent").string()),
                 runtime::FileNotFoundError);
    EXPECT_EQ(cwd(), before);
}

namespace fs = std::filesystem;

// From here on this process is answered, when it asks for an unnamed file, as a file
// system without them answers (EOPNOTSUPP) or as a kernel older than them (EISDIR).
void refuse_unnamed_files(int error) {
    constexpr unsigned kUnnamed = 020000000;  // the bit of O_TMPFILE that is not O_DIRECTORY
    // Offset of a 64-bit syscall argument in seccomp_data; loading a 32-bit word there reads its
    // low half on little-endian x86-64, which holds the flag bit.
    const auto low_word = [](int argument) {
        return static_cast<unsigned>(offsetof(seccomp_data, args) + argument * sizeof(__u64));
    };
    // Calls on other architectures pass. open and openat load their flags argument (index 1 and
    // index 2 respectively) and return error as errno when kUnnamed is set; every other call is
    // allowed. Jump offsets count the instructions after the jump, so the order here must not
    // change.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 3, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(2)),
        BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word(1)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // PR_SET_NO_NEW_PRIVS comes first because, without it, installing a filter needs
    // CAP_SYS_ADMIN; once installed, the filter stays for the rest of the process.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        throw std::runtime_error("cannot install the seccomp filter");
    }
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A signal that ends the run while a file is being unpacked leaves nothing of it: not
// the unnamed file, and not the hidden named one written where the file system has no
// unnamed files. A whole file still gets its name, and no hidden one stays.
TEST(UnpackTarget, NothingOfAnUnfinishedFileOutlivesASignal) {
    const std::string data(1 << 20, 'x');
    // 0 leaves unnamed files working. EOPNOTSUPP and EISDIR force the hidden named file, so the
    // folder shows one entry while the child unpacks instead of none.
    for (const int refused : {0, EOPNOTSUPP, EISDIR}) {
        SCOPED_TRACE(refused);
        testkit::TempDir dir;
        const fs::path folder = dir / "dest";
        fs::create_directory(folder);
        testkit::write_file(dir / "like", "");
        const auto unpacking = [&](bool finish) {
            // finish is captured by value because the outer lambda's parameter is gone once it
            // returns; refused, folder, data and dir live through the loop iteration.
            return [&, finish] {
                if (refused != 0) refuse_unnamed_files(refused);
                auto target = std::make_shared<UnpackTarget>(folder.string());
                target->write(data.data(), data.size());
                if (finish &&
                    !target->publish((folder / "whole").string(), (dir / "like").string()))
                    throw std::runtime_error("not published");
                return target;
            };
        };

        testkit::WaitingChild unfinished(unpacking(false));
        EXPECT_EQ(names_in(folder).size(), refused != 0 ? 1u : 0u);
        const int status = unfinished.end_with(SIGINT);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        // After SIGINT the folder must be empty in all three modes: neither the unnamed file nor
        // the hidden named one remains.
        EXPECT_THAT(names_in(folder), testing::IsEmpty());

        testkit::WaitingChild finished(unpacking(true));
        finished.end_with(SIGTERM);
        // After SIGTERM only the published name stays, at the full 1 MiB.
        EXPECT_THAT(names_in(folder), ElementsAre("whole"));
        EXPECT_EQ(fs::file_size(folder / "whole"), data.size());
    }
}

}  // namespace
}  // namespace vorn::root_inflater
