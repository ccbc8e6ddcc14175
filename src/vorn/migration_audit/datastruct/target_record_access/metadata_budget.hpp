#pragma once
// What the metadata fetch of one run may write, and for how long it may run. Each download
// is capped, the index far below a database, and no file may take more than the space
// free when it is written. What the run keeps on disk (indexes, databases packed until
// they are unpacked, unpacked databases) counts against one budget, whatever the number of
// repositories and of databases their indexes name: tiny files that each unpack to much
// cannot add up to a full disk. A repository that sends slowly, or names thousands of
// files, cannot hold the run for days.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

namespace vorn::target_record_access {

inline constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The bounds of one fetch. Runs keep these values; tests lower them to reach each bound.
struct FetchLimits {
    // A repository index is a few kilobytes.
    std::int64_t index_bytes = kMiB;
    // A packed database of a large distribution is some tens of megabytes.
    std::int64_t database_bytes = 1024 * kMiB;
    // A large distribution's primary database unpacks to a few hundred megabytes and its
    // file lists to more; several such repositories stay well below this.
    std::int64_t run_bytes = 8192 * kMiB;
    // A real index names one primary and one filelists database.
    std::size_t index_databases = 16;
    // The largest real sets (a distribution's base, application and extra repositories
    // with EPEL) send well under 150 MB of packed databases: 80 minutes at 256 kbit/s.
    std::chrono::seconds run_time = std::chrono::hours(2);
};

// The most one download may take, and why no more.
struct DownloadBound {
    std::int64_t bytes = FetchLimits{}.index_bytes;
    // What the download meets at that size: "all the space free in /x".
    std::string reason = "more than the metadata fetch allows for this file";
    std::string folder;           // the folder it is written into
    std::int64_t free_bytes = 0;  // the space free there when the bound was set
};

class MetadataBudget {
  public:
    // The budget of a fetch into folder, from now on: limits.run_bytes, or the space free
    // there now when that is less.
    MetadataBudget(const std::string& folder, const FetchLimits& limits);

    std::int64_t left() const { return total_ - spent_; }
    // Counts bytes written.
    void spend(std::int64_t bytes) { spent_ += bytes; }
    // Gives back the bytes of a file that is gone (a packed database once unpacked).
    void give_back(std::int64_t bytes) { spent_ -= bytes; }

    // The most the next download into folder may take: cap, what is left of the budget,
    // or the space free in folder now, whichever is least. Raises BaseCustomException
    // "<repository>: <file> is not fetched: <why>" when that is nothing.
    DownloadBound bound(std::int64_t cap, const std::string& folder, const std::string& repository,
                        const std::string& file) const;
    // Why an unpacking was refused, as a sentence: which bound it met, with its figures.
    std::string unpack_refusal(const root_inflater::UnpackTooLarge& refusal,
                               const std::string& folder) const;

    // Seconds the next program run may take: timeout, or what is left of the run's time
    // when that is less.
    double run_seconds(int timeout) const;
    // Raises BaseCustomException "download of <address> stopped: <why>" once the run's
    // time is up.
    void check_time(const std::string& address) const;

  private:
    // "the metadata of one run may take 8 GiB, of which 3.5 MiB were left"
    std::string account() const;

    std::int64_t total_ = 0;
    std::int64_t spent_ = 0;
    std::string free_space_of_;  // the folder whose free space set the budget, if it did
    std::int64_t cap_ = 0;       // limits.run_bytes
    std::chrono::seconds run_time_{};
    std::chrono::steady_clock::time_point deadline_;
};

// "90 s", "15 min", "2 h": a duration for messages, in the largest unit that holds it whole.
std::string duration_text(std::chrono::seconds duration);

}  // namespace vorn::target_record_access
