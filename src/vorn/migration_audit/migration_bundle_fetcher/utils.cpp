/*
 * Moves a directory's entries into another one at a time. Each entry is renamed first, and if that
 * fails it is copied and then deleted. The walk stops at the first entry that fails. An entry
 * whose name matches kept is never touched.
 */
#include "vorn/migration_audit/migration_bundle_fetcher/utils.hpp"

#include <filesystem>
#include <system_error>

namespace vorn::fetcher_utils {

namespace fs = std::filesystem;

bool mv_files(const std::string& src_dir, const std::string& dest_dir, const std::string& kept) {
    std::error_code ec;
    fs::directory_iterator entries(src_dir, ec);
    if (ec) return false;
    for (const auto& entry : entries) {
        // Only the file name is compared, so the record named kSwitchRecord stays behind in the
        // backup directory while everything else moves.
        if (!kept.empty() && entry.path().filename() == kept) continue;
        const fs::path target = fs::path(dest_dir) / entry.path().filename();
        fs::rename(entry.path(), target, ec);
        if (ec) {
            // Across file systems a rename cannot work: copy, then remove the original.
            ec.clear();
            fs::copy(entry.path(), target,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                         fs::copy_options::copy_symlinks,
                     ec);
            if (ec) return false;
            // The original is deleted only after its copy succeeded, so a failed copy leaves the
            // entry where it was.
            fs::remove_all(entry.path(), ec);
            if (ec) return false;
        }
    }
    return true;
}

}  // namespace vorn::fetcher_utils
