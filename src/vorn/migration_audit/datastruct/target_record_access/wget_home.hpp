#pragma once
// The home folder wget is given while it fetches with a repository password. wget reads
// the credentials of a host from the ".netrc" of its home; there that name is a link to
// wget's own descriptor 3, a pipe the run fills before wget starts, so the password never
// lies in a named file. The folder, which holds nothing secret, goes with the object, with
// a signal that ends the run, or with a later run when this one was killed outright.
#include <string>
#include <vector>

#include "vorn/runtime/temporary_run_folder.hpp"

namespace vorn::target_record_access {

// The descriptor on which wget finds its ".netrc".
inline constexpr int kNetrcDescriptor = 3;

class WgetHome {
  public:
    // Makes the folder in the temporary directory (TMPDIR, else /tmp); raises OSError.
    WgetHome();

    const std::string& folder() const { return folder_.path(); }
    // wget's environment entries: HOME, and WGETRC pointing at the user's own ".wgetrc"
    // where WGETRC is unset and that file exists, so that the user's settings still apply.
    std::vector<std::string> environment() const;

  private:
    runtime::TemporaryRunFolder folder_;
};

// Removes the home folders in the temporary directory whose runs are gone; returns how
// many.
int remove_abandoned_wget_homes() noexcept;

}  // namespace vorn::target_record_access
