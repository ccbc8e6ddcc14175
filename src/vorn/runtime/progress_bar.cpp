/*
 * Draws a text bar on stderr that fills toward a fixed total and is redrawn in place with a
 * carriage return. It redraws only when the whole percentage changes, and the destructor ends the
 * line.
 */
#include "vorn/runtime/progress_bar.hpp"

#include <unistd.h>

#include <cstdio>

namespace vorn::runtime {

ProgressBar::ProgressBar(std::size_t total, std::string label)
    : total_(total), label_(std::move(label)), enabled_(isatty(STDERR_FILENO) == 1) {
    draw();
}

ProgressBar::~ProgressBar() {
    if (enabled_) std::fputc('\n', stderr);
}

void ProgressBar::advance(std::size_t steps) {
    done_ += steps;
    // The count is clamped so that extra steps still show 100% and never draw past the bar's
    // width.
    if (done_ > total_) done_ = total_;
    draw();
}

void ProgressBar::draw() {
    if (!enabled_) return;
    // With a total of 3 and 1 done, 100/3 gives 33 percent and 33*40/100 gives 13 filled cells; an
    // empty total counts as complete.
    const int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
    if (percent == last_percent_) return;
    last_percent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s %3d%%|%s%s| %zu/%zu", label_.c_str(), percent, std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), done_, total_);
    std::fflush(stderr);
}

}  // namespace vorn::runtime
