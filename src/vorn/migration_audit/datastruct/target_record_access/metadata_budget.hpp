#pragma once
// What the metadata fetch of one run may write. Each download is capped, the index far
// below a database, and every byte the run writes (indexes, databases packed and
// unpacked) counts against one budget, whatever the number of repositories and of
// databases their indexes name: tiny files that each unpack to much cannot add up to a
// full disk.
#include <cstdint>
#include <string>

namespace vorn::target_record_access {

inline constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// A repository index is a few kilobytes.
inline constexpr std::int64_t kIndexDownloadLimit = kMiB;
// A packed database of a large distribution is some tens of megabytes.
inline constexpr std::int64_t kDatabaseDownloadLimit = 1024 * kMiB;
// A large distribution's primary database unpacks to a few hundred megabytes and its
// file lists to more; several such repositories stay well below this.
inline constexpr std::int64_t kRunMetadataLimit = 8192 * kMiB;

class MetadataBudget {
  public:
    // The budget of a fetch into folder: kRunMetadataLimit, or half the space free there
    // now when that is less, so that the machine keeps room for its own work.
    explicit MetadataBudget(const std::string& folder);

    std::int64_t left() const { return total_ - spent_; }
    // Counts bytes written.
    void spend(std::int64_t bytes) { spent_ += bytes; }
    // The most the next download may take: cap, or what is left when that is less.
    // Raises BaseCustomException "<repository>: <file> is not fetched: <account>" when
    // nothing is left.
    std::int64_t bound(std::int64_t cap, const std::string& repository,
                       const std::string& file) const;
    // "the metadata of one run may take 8192 MiB, of which 3 MiB were left", for messages.
    std::string account() const;

  private:
    std::int64_t total_ = 0;
    std::int64_t spent_ = 0;
    std::string free_space_of_;  // the folder whose free space set the budget, if it did
};

// Whole mebibytes, rounded up: "2 MiB".
std::string mib(std::int64_t bytes);

}  // namespace vorn::target_record_access
