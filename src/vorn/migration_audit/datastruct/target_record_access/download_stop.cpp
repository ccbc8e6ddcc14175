#include "vorn/migration_audit/datastruct/target_record_access/download_stop.hpp"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "vorn/runtime/memory_room.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

namespace {

// The lines of the program's standard error that report a full disk.
std::string disk_full_lines(const std::string& err) {
    const std::string full = std::strerror(ENOSPC);
    std::string lines;
    for (const auto& line : runtime::split(err, "\n")) {
        if (line.find(full) == std::string::npos) continue;
        if (!lines.empty()) lines += " ";
        lines += runtime::strip(line);
    }
    return lines;
}

}  // namespace

std::optional<std::string> download_stop(const command::CompletedRun& run,
                                         const DownloadBound& bound, const std::string& program) {
    if (!run.returncode || *run.returncode == 0) return std::nullopt;
    if (*run.returncode == -SIGXFSZ) {
        return "stopped at " + runtime::memory_text(static_cast<std::uint64_t>(bound.bytes)) +
               ", " + bound.reason;
    }
    // A quiet program says nothing; a file system with nothing left free speaks for it.
    const std::string said = disk_full_lines(run.err);
    if (said.empty() && root_inflater::free_space(bound.folder) > 0) return std::nullopt;
    std::string text = "failed: the file system of " + bound.folder + " is full (" +
                       runtime::memory_text(static_cast<std::uint64_t>(bound.free_bytes)) +
                       " were free when the download began)";
    // cp names itself; wget does not.
    if (!said.empty())
        text += ": " + (said.starts_with(program + ": ") ? "" : program + ": ") + said;
    return text;
}

}  // namespace vorn::target_record_access
