/*
 * Builds the text of stage reports, writes it in one step, and logs how long steps take.
 * add_digest_facts appends to the NormalReport's entry list. record_info renders the whole list
 * with report_text into a TemporaryFile beside the target, flushes it and renames it over the
 * report, so every call rewrites the file from all entries. cal_time_and_log compares a wall-clock
 * start stamp with the current time.
 */
#include "vorn/common/actor/stage_report.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "vorn/common/actor/plain_text.hpp"
#include "vorn/common/actor/unique_fd.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor {

namespace {

// Each entry gives four lines, the blank fourth one ending its block; an empty list yields the
// empty text, which record_info still writes as an empty report.
std::string report_text(const digest_facts::ReportList& reports) {
    std::string text;
    for (const auto& entry : reports) {
        text += "Title: " + detail::plain_text(entry.title) + "\n";
        text += "Summary: " + detail::plain_text(entry.summary) + "\n";
        text += "Result: " + detail::plain_text(entry.result) + "\n";
        text += "\n";
    }
    return text;
}

// A new file beside target, removed again unless it was moved into place.
class TemporaryFile {
  public:
    // mkostemp replaces the six X with a unique suffix and creates the file exclusively, so it
    // never overwrites an existing file; the descriptor is close-on-exec.
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
        const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd < 0) runtime::raise_os_error(errno, target);
        file_ = detail::UniqueFd(fd);
    }
    // Any exit before move_to succeeds, including an exception from write_all, fsync or rename,
    // deletes the partial file and leaves the target untouched.
    ~TemporaryFile() {
        if (!moved_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return file_.get(); }
    const std::string& path() const { return path_; }

    void move_to(const std::string& target) {
        // fsync makes the new contents durable before they replace the old report, and the
        // descriptor is closed before the rename so a close failure raises while the target is
        // still unchanged.
        if (::fsync(file_.get()) != 0) runtime::raise_os_error(errno, path_);
        file_.close();
        if (::rename(path_.c_str(), target.c_str()) != 0) runtime::raise_os_error(errno, target);
        moved_ = true;
    }

  private:
    std::string path_;
    detail::UniqueFd file_;
    bool moved_ = false;
};

double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void add_digest_facts(digest_facts::Value title, digest_facts::Value summary,
                      digest_facts::Value result, digest_facts::NormalReport& shared_vars_report) {
    // A report without an entry list raises instead of receiving a new list.
    if (!shared_vars_report.reports) throw runtime::TypeError("the report holds no entry list");
    shared_vars_report.reports->emplace_back(std::move(title), std::move(summary),
                                             std::move(result));
}

void record_info(const digest_facts::NormalReport* report_obj) {
    if (report_obj == nullptr || !report_obj->report_file || report_obj->report_file->empty()) {
        logger::log().warning("report file not exist");
        return;
    }
    if (!report_obj->reports) throw runtime::TypeError("the report holds no entry list");
    const std::string& target = *report_obj->report_file;
    const std::string text = report_text(*report_obj->reports);
    TemporaryFile file(target);
    detail::write_all(file.fd(), text, file.path());
    file.move_to(target);
}

// Forwards to the pointer form, so the same checks and warning apply.
void record_info(const digest_facts::NormalReport& report_obj) {
    record_info(&report_obj);
}

void cal_time_and_log(double start_time, std::string_view str_content) {
    // Example: 125.9 seconds elapsed truncates to 125, which gives 2 minutes 5 seconds.
    const auto elapsed = static_cast<long long>(std::trunc(wall_clock_seconds() - start_time));
    const long long minutes = elapsed / 60;  // C++ division truncates toward zero
    long long seconds = elapsed % 60;
    if (seconds < 0) seconds += 60;  // the remainder takes the sign of the divisor
    logger::log().info("%s process takes %d minutes %d seconds.", str_content, minutes, seconds);
}

}  // namespace vorn::actor
