#pragma once
#include <cstddef>
#include <string>

namespace vorn::runtime {

// A progress bar for long per-package loops. It draws on stderr only when stderr is a
// terminal, and never goes to the log.
class ProgressBar {
public:
    ProgressBar(std::size_t total, std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void advance(std::size_t steps = 1);

private:
    void draw();

    std::size_t total_;
    std::size_t done_ = 0;
    std::string label_;
    bool enabled_;
    int last_percent_ = -1;
};

}  // namespace vorn::runtime
