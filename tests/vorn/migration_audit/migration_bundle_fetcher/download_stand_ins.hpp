#pragma once
// yum and yumdownloader do not exist on Debian: these stand-ins put small scripts first
// on PATH that call Debian's dnf (against the sandbox's private cache), or, for the
// limit tests, a yumdownloader that only pretends.
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testkit/testkit.hpp"

namespace vorn::testing_support {

class DownloadStandIns {
  public:
    // yum -> dnf; yumdownloader -> dnf download.
    static DownloadStandIns with_dnf();
    // yumdownloader exits 1 for any run naming a package listed in failing_names, and
    // otherwise "downloads" every named package except those in silent_names (exit 0,
    // no file): the limit tests steer the bisection and the missing count with them.
    static DownloadStandIns scripted(const std::vector<std::string>& failing_names,
                                     const std::vector<std::string>& silent_names);
    // yumdownloader starts a helper in its group, sends the signal (a name for kill -s) to
    // the process that started it, then sleeps as a slow download would.
    static DownloadStandIns signalling(const std::string& signal_name);
    // A yum whose install of the download tools signals vorn, and notes in "yum-ended"
    // the signal that then ends it, once it has had the chance to finish its work.
    static DownloadStandIns yum_install_signalling(const std::string& signal_name);
    std::string yum_ended() const;
    // A yum whose makecache runs go, in turn, as signal_names says (runs beyond it as an
    // empty entry): an empty entry builds the cache at once; a signal name (for kill -s)
    // makes the run start a helper in its group, signal vorn, and build slowly, noting a
    // line "TERM" in "makecache-ended" when TERM ends it. Downloads succeed.
    static DownloadStandIns makecache_signalling(const std::vector<std::string>& signal_names);
    std::vector<std::string> makecache_endings() const;
    // The process ids of the slow makecache runs and of their helpers.
    std::vector<pid_t> makecache_processes() const;
    // The signalling yumdownloader's process id (its group's id) and its helper's.
    std::pair<pid_t, pid_t> downloader_group() const;
    // Every yumdownloader run, one line each.
    std::vector<std::string> downloader_runs() const;

  private:
    DownloadStandIns();
    std::unique_ptr<testkit::TempDir> dir_;
};

}  // namespace vorn::testing_support
