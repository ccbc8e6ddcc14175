#pragma once
// A recording stand-in for `yum` (Debian has none): every call is appended to a log,
// and the exit code of each call of a subcommand is taken in turn from a list.
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"

namespace vorn::testing_support {

class FakeYum {
  public:
    FakeYum();
    // Exit codes for the next calls of a subcommand ("clean", "makecache", "install");
    // once they are used up the subcommand exits 0.
    void set_codes(const std::string& subcommand, const std::vector<int>& codes);
    std::vector<std::string> calls() const;

  private:
    testkit::TempDir dir_;
};

}  // namespace vorn::testing_support
