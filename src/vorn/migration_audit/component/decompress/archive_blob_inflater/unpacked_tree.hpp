#pragma once
// The private folder an archive is unpacked into, and the look at what it holds before
// it joins the destination: the archive check reads the member list, this reads what the
// unpacking program actually wrote.
#include <cstdint>
#include <filesystem>

namespace vorn::archive_blob_inflater {

// A fresh hidden folder inside a destination, removed with everything in it unless its
// content has been moved out.
class StagingFolder {
  public:
    explicit StagingFolder(const std::filesystem::path& destination);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Moves the content into the destination, merging with the folders there; files of
    // the same name are replaced. Raises std::filesystem::filesystem_error where a folder
    // and a file of one name meet.
    void move_into_destination();

  private:
    std::filesystem::path destination_;
    std::filesystem::path path_;
};

struct TreeTally {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;              // sizes of the plain files
    bool files_and_folders_only = true;  // no link, device, fifo or socket
};

// Counts everything below root without following links, with one directory open at a
// time however deep the tree goes.
TreeTally tally_tree(const std::filesystem::path& root);

// Removes path and everything below it, one directory open at a time; raises
// std::filesystem::filesystem_error when something stays.
void remove_tree(const std::filesystem::path& path);

}  // namespace vorn::archive_blob_inflater
