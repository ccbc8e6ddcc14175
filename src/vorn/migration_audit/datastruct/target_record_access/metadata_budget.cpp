/*
 * Keeps the byte budget and the deadline of one metadata fetch and turns them into per-download
 * bounds and refusal messages. The constructor fixes the total once, as the smaller of
 * limits.run_bytes and the space free at that moment, and starts the clock. spend and give_back
 * then move the spent count, and bound reads both left() and the space free now before each
 * download. unpack_refusal, account, check_time and duration_text only phrase the limits that were
 * met.
 */
#include "vorn/migration_audit/datastruct/target_record_access/metadata_budget.hpp"

#include <algorithm>

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/memory_room.hpp"

namespace vorn::target_record_access {

namespace {

// Shows a negative count, such as left() once spent_ has passed total_, as 0 instead of letting
// the cast wrap it to a huge unsigned figure.
std::string bytes_text(std::int64_t bytes) {
    return runtime::memory_text(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
}

}  // namespace

MetadataBudget::MetadataBudget(const std::string& folder, const FetchLimits& limits)
    : cap_(limits.run_bytes),
      run_time_(limits.run_time),
      deadline_(std::chrono::steady_clock::now() + limits.run_time) {
    // With run_bytes at 8192 MiB and 3000 MiB free, total_ is 3000 MiB and free_space_of_ names
    // the folder, so later messages blame the disk rather than the cap.
    const std::int64_t free = root_inflater::free_space(folder);
    total_ = std::min(cap_, free);
    if (free < cap_) free_space_of_ = folder;
}

// Each tighter bound replaces both the byte count and the reason. For example, a cap of 1024 MiB,
// 500 MiB left and 200 MiB free give 200 MiB and "all the space free in <folder>". A tie keeps the
// earlier reason, since the tests are strict.
DownloadBound MetadataBudget::bound(std::int64_t cap, const std::string& folder,
                                    const std::string& repository, const std::string& file) const {
    const std::int64_t free = root_inflater::free_space(folder);
    DownloadBound least{.bytes = cap, .folder = folder, .free_bytes = free};
    const std::string all_free = "all the space free in " + folder;
    if (left() < least.bytes) {
        least.bytes = left();
        // A budget that the free space set runs out with the free space: the disk is
        // what stops the download.
        least.reason = free_space_of_.empty() ? "what was left of the " + bytes_text(cap_) +
                                                    " that the metadata of one run may take"
                                              : all_free;
    }
    if (free < least.bytes) {
        least.bytes = free;
        least.reason = all_free;
    }
    // Zero or less means nothing can be written. The message names the disk when it is full, and
    // otherwise the budget account.
    if (least.bytes > 0) return least;
    const std::string why = free <= 0 ? "no space is free in " + folder : account();
    throw BaseCustomException(repository + ": " + file + " is not fetched: " + why);
}

std::string MetadataBudget::unpack_refusal(const root_inflater::UnpackTooLarge& refusal,
                                           const std::string& folder) const {
    if (refusal.bound == root_inflater::UnpackTooLarge::Bound::free_space)
        return "The space free in " + folder + " was " + bytes_text(refusal.limit) + ".";
    // A limit below what the budget has left cannot have come from the budget, so it is reported
    // as a per-file figure.
    if (refusal.limit < left())
        return "An unpacked file may take " + bytes_text(refusal.limit) + ".";
    std::string text = account();
    // account() starts with a lowercase "the" so it can sit inside other messages; here it opens a
    // sentence.
    text.front() = 'T';
    return text + ".";
}

std::string MetadataBudget::account() const {
    const std::string taken = free_space_of_.empty() ? bytes_text(total_)
                                                     : "the " + bytes_text(total_) + " free in " +
                                                           free_space_of_ + " when it began";
    return "the metadata of one run may take " + taken + ", of which " + bytes_text(left()) +
           " were left";
}

double MetadataBudget::run_seconds(int timeout) const {
    // After the deadline this is negative and clamps to 0. With a timeout of 100 and 40 s left,
    // the result is 40.
    const std::chrono::duration<double> left = deadline_ - std::chrono::steady_clock::now();
    return std::max(0.0, std::min<double>(timeout, left.count()));
}

void MetadataBudget::check_time(const std::string& address) const {
    if (std::chrono::steady_clock::now() < deadline_) return;
    throw BaseCustomException("download of " + address +
                              " stopped: the metadata fetch of one run may take " +
                              duration_text(run_time_) + ", and that time is up");
}

// For example, 5400 s is not whole hours, so it gives "90 min". 0 s passes neither test and gives
// "0 s".
std::string duration_text(std::chrono::seconds duration) {
    const auto seconds = duration.count();
    if (seconds >= 3600 && seconds % 3600 == 0) return std::to_string(seconds / 3600) + " h";
    if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds) + " s";
}

}  // namespace vorn::target_record_access
