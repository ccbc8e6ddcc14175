#pragma once
// The home folder wget is given while it fetches with a repository password. wget reads
// the credentials of a host from the ".netrc" of its home; there that name is a link to
// wget's own descriptor 3, a pipe the run fills before wget starts, so the password never
// lies in a named file. Every other entry of the user's own home is there as a link to it,
// so that "~/.wgetrc", a "~/" in the user's wget settings and "~/.wget-hsts" name what they
// name in a fetch without a password; the user's own ".netrc" alone stays out, since the
// address's password is the one its host must get. The folder, which holds nothing secret,
// goes with the object, with a signal that ends the run, or with a later run when this one
// was killed outright; each of them removes the links, never what they lead to.
#include <string>
#include <vector>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/runtime/temporary_run_folder.hpp"

namespace vorn::target_record_access {

// The descriptor on which wget finds its ".netrc": the one the runner fills beyond the
// standard three.
inline constexpr int kNetrcDescriptor = command::kFirstExtraDescriptor;

class WgetHome {
  public:
    // Makes the folder in the temporary directory (TMPDIR, else /tmp), with its links to the
    // user's home (HOME, else the account's); raises OSError.
    WgetHome();

    const std::string& folder() const { return folder_.path(); }
    // wget's environment entries: HOME.
    std::vector<std::string> environment() const;

  private:
    runtime::TemporaryRunFolder folder_;
};

// Removes the home folders in the temporary directory whose runs are gone; returns how
// many.
int remove_abandoned_wget_homes() noexcept;

}  // namespace vorn::target_record_access
