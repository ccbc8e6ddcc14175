#include "fake_yum.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "vorn/runtime/text.hpp"

namespace vorn::testing_support {

FakeYum::FakeYum() {
    const auto bin = dir_ / "bin";
    testkit::write_file(bin / "yum", R"(#!/bin/sh
echo "$*" >> "$FAKE_YUM_DIR/calls"
codes="$FAKE_YUM_DIR/codes-$1"
if [ -s "$codes" ]; then
    code=$(head -n 1 "$codes")
    sed -i 1d "$codes"
    exit "$code"
fi
exit 0
)");
    ::chmod((bin / "yum").c_str(), 0755);
    // An empty log makes calls() return nothing before yum has run.
    testkit::write_file(dir_ / "calls", "");
    ::setenv("FAKE_YUM_DIR", dir_.str().c_str(), 1);
    const std::string path = bin.string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
}

void FakeYum::set_codes(const std::string& subcommand, const std::vector<int>& codes) {
    std::string text;
    for (int code : codes) text += std::to_string(code) + "\n";
    // Overwrites any codes still queued for the subcommand. An empty vector writes an empty file,
    // which the script treats as exit 0.
    testkit::write_file(dir_ / ("codes-" + subcommand), text);
}

std::vector<std::string> FakeYum::calls() const {
    return runtime::splitlines(testkit::read_file(dir_ / "calls"));
}

}  // namespace vorn::testing_support
