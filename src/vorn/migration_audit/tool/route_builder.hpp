#pragma once
// The process's own temporary work folder, and time-stamped report paths.
#include <memory>
#include <string>

#include "vorn/runtime/removal_on_signal.hpp"
#include "vorn/runtime/run_folder_lock.hpp"

namespace vorn::route_builder {

// Owns a temporary folder and removes it with its contents when destroyed, or when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process. Its lock, taken while the folder
// is still empty, tells later runs that it is in use.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string path)
        : path_(std::move(path)), lock_(path_), removal_on_signal_(path_) {}
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    runtime::FolderLock lock_;
    runtime::RemovedOnSignal removal_on_signal_;
};

// Makes sure WORK_DIR exists and creates "_tmp_<unique>_" in it with mode 0700.
// Raises BaseCustomException made from the operating-system error, which it carries as
// its cause.
std::unique_ptr<TemporaryFolder> make_temp_folder();

// Removes the temporary folders in WORK_DIR whose runs are gone (killed outright, so that
// they could not remove them); returns how many.
int remove_abandoned_temp_folders();

class RouteBuilder {
  public:
    // Created on first use in the process (the library's load), kept until exit.
    static const TemporaryFolder& data_dir_obj();
    static const std::string& data_dir();

    static std::string compose_html_path(const std::string& input_name,
                                         const std::string& output_type,
                                         const std::string& suffix = ".html",
                                         const std::string& batch_time = "");
};

}  // namespace vorn::route_builder
