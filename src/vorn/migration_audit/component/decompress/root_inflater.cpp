/*
 * The extractors' shared machinery: bounds taken from the configuration, an external unpacking
 * program run inside the destination, and an in-process single-stream path. The program path wraps
 * the command run in a scoped working-directory guard. The stream path copies the source into
 * place, pulls bytes from an UnpackedStream, and counts them in 1024-byte chunks against max_size
 * and free space. It writes them to an UnpackTarget and publishes that under the name without the
 * suffix. verify_stream_size counts the same way without writing, so a check and an unpacking
 * refuse at the same byte.
 */
#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/component/decompress/root_inflater/unpack_target.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::root_inflater {

namespace fs = std::filesystem;
using logs::LOG;

namespace {

// Puts the working directory back on every way out of an unpacking run.
class WorkingDirectoryGuard {
  public:
    explicit WorkingDirectoryGuard(const std::string& enter)
        : previous_(fs::canonical(fs::current_path())) {
        if (::chdir(enter.c_str()) != 0) runtime::raise_os_error(errno, enter);
    }
    // A failing chdir is ignored here, since a destructor running during unwinding must not throw.
    ~WorkingDirectoryGuard() { (void)::chdir(previous_.c_str()); }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

  private:
    fs::path previous_;
};

}  // namespace

RootInflater::RootInflater()
    : max_file_count(configs::MAX_FILES_NUMS), max_size(configs::MAX_FILES_SIZE) {}

RootInflater::~RootInflater() = default;

void RootInflater::decompress(const std::string& src, const std::string& dest_folder) {
    // Verification comes first, so a refused file never starts the program.
    _verify(src, dest_folder);
    std::vector<std::string> cmd_line = cmd;
    cmd_line.push_back(src);
    run_inside(cmd_line, dest_folder, src);
}

void RootInflater::_verify(const std::string& src, const std::string& dest_folder) {
    LOG.info("max file size: " + std::to_string(max_size) +
             ", max file count: " + std::to_string(max_file_count));
    // The base version logs the limits and then throws, so a subclass without its own _verify
    // cannot unpack through decompress.
    throw BaseCustomException("This function must be overridden");
}

void RootInflater::run_inside(const std::vector<std::string>& cmd_line,
                              const std::string& dest_folder, const std::string& src) const {
    command::CompletedRun run;
    {
        // The inner scope restores the directory before the return code is examined.
        WorkingDirectoryGuard inside(dest_folder);
        run = command::Command::run_single_cmd_status(cmd_line, {.raise_exception = true});
    }
    if (run.returncode != 0) throw BaseCustomException("Decompress " + src + " failed");
}

namespace {

constexpr std::size_t kChunk = 1024;

// Adds one chunk of kChunk bytes per started chunk of `bytes`, checking after each, so
// that the bounds are met at the same place whatever the size of a read.
void count_chunks(std::size_t bytes, std::int64_t& total,
                  const std::function<void(std::int64_t)>& check) {
    // Every started chunk counts whole. For 2500 bytes, passes at 0, 1024 and 2048 add 3072 to
    // total, and 0 bytes adds nothing.
    for (std::size_t counted = 0; counted < bytes; counted += kChunk) {
        total += static_cast<std::int64_t>(kChunk);
        check(total);
    }
}

}  // namespace

void RootInflater::decompress_single_stream(
    const std::string& src, const std::string& dest_folder, const std::string& suffix,
    const std::function<std::unique_ptr<UnpackedStream>()>& open) {
    std::string folder = dest_folder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // When src already lies in folder, packed is src itself and is removed at the end.
    if (runtime::dirname(src) != folder) command::Command::run_single_cmd({"cp", src, folder});
    const std::string packed = runtime::path_join(folder, runtime::basename(src));
    if (!packed.ends_with(suffix) || packed.size() == suffix.size()) {
        LOG.error(packed + ": unknown suffix");
        throw BaseCustomException("Decompress " + src + " failed");
    }
    // For example, /data/repo.xml.gz with ".gz" gives /data/repo.xml.
    const std::string unpacked = packed.substr(0, packed.size() - suffix.size());

    // Free space is measured once before writing, so the bytes written are counted against that
    // starting figure.
    const std::int64_t free_size = free_space(folder);
    const std::unique_ptr<UnpackedStream> stream = open();
    UnpackTarget target(folder);
    std::vector<char> buffer(64 * kChunk);
    std::int64_t total = 0;
    while (const std::size_t got = stream->read(buffer.data(), buffer.size())) {
        // Checked before each write, so an oversize chunk never lands. With max_size 100000 and 64
        // KiB reads, the second read throws at chunk 34, when the total reaches 100352.
        count_chunks(got, total, [&](std::int64_t size) { check_size(size, free_size); });
        try {
            target.write(buffer.data(), got);
        } catch (const runtime::OSError& e) {
            LOG.error(std::string(e.what()) + ": " + unpacked);
            throw BaseCustomException("Decompress " + src + " failed");
        }
    }
    // false means a file of that name already exists, and it is kept untouched.
    if (!target.publish(unpacked, src)) {
        LOG.error(unpacked + " already exists.");
        throw BaseCustomException("Decompress " + src + " failed");
    }
    // ENOENT is tolerated because the packed file is then already gone.
    if (::unlink(packed.c_str()) != 0 && errno != ENOENT) runtime::raise_os_error(errno, packed);
}

void RootInflater::verify_stream_size(const std::string& dest_folder,
                                      UnpackedStream& stream) const {
    const std::int64_t free_size = free_space(dest_folder);
    char buffer[kChunk];
    std::int64_t total = 0;
    while (const std::size_t got = stream.read(buffer, kChunk)) {
        count_chunks(got, total, [&](std::int64_t size) { check_size(size, free_size); });
    }
}

void RootInflater::check_size(std::int64_t total, std::int64_t free_size) const {
    // max_size is checked first, so when both bounds are exceeded, max_size is the one reported.
    if (total > max_size)
        throw UnpackTooLarge("decompress files size exceeds the maximum.",
                             UnpackTooLarge::Bound::max_size, max_size);
    if (total > free_size)
        throw UnpackTooLarge("decompress files size exceeds remain target disk space.",
                             UnpackTooLarge::Bound::free_space, free_size);
}

std::int64_t free_space(const std::string& folder) {
    struct statvfs stats {};
    if (::statvfs(folder.c_str(), &stats) != 0) runtime::raise_os_error(errno, folder);
    // Blocks available to unprivileged users times the fragment size.
    return static_cast<std::int64_t>(stats.f_bavail) * static_cast<std::int64_t>(stats.f_frsize);
}

}  // namespace vorn::root_inflater
