#pragma once
// A scope around one open knowledge-base file: entry opens it, exit closes it.
#include <optional>
#include <string>

namespace vorn::doc_store_link {

// An open file descriptor, closed when the object goes.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The rest of the file as text (from its start on a fresh open).
    std::string read_all();

  private:
    int fd_;
};

class DocStoreLink {
  public:
    // Keeps both; opens nothing. The only mode is "r", reading as text.
    DocStoreLink(std::string db_path, std::string mode)
        : db_path(std::move(db_path)), mode(std::move(mode)) {}
    ~DocStoreLink() { exit(); }
    DocStoreLink(const DocStoreLink&) = delete;
    DocStoreLink& operator=(const DocStoreLink&) = delete;

    // Opens db_path; the open's error (FileNotFoundError for a missing file, OSError for
    // any other) reaches the caller unchanged.
    OpenFile& enter();
    void exit() { _connector.reset(); }

    std::string db_path;
    std::string mode;

  private:
    std::optional<OpenFile> _connector;
};

}  // namespace vorn::doc_store_link
