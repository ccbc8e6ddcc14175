#pragma once
// The destination repositories' metadata on local disk: fetched (index, then the primary
// and filelists databases it names, each verified against the SHA-256 digest its name
// begins with and unpacked) into source/<uuid>/ per repository, or taken from a tree
// that already exists, with the map from every file back to its repository address.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/migration_audit/datastruct/target_record_access/metadata_budget.hpp"

namespace vorn::target_record_access {

// Repository address to local directory, in the order the repositories were fetched.
using AddressMap = nlohmann::ordered_map<std::string, std::string>;

// One element of the repository index, handed over at its end tag.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order
};

class DestDatabaseOperate {
  public:
    inline static const std::string URL_PATH_JSON = "url_path.json";

    // Reads the [download] settings of the configuration file.
    DestDatabaseOperate();

    // The first entry beside data_path whose name ends with suffix; "" when none does.
    static std::string find_file_by_suffix_and_path(const std::string& suffix,
                                                    const std::string& data_path);
    // repo_sources: a comma-separated list of "http..." or "file:///" addresses fetched
    // below output_dir (absolute), or an existing directory holding such a tree.
    void add_source(const std::string& repo_sources, const std::string& output_dir);
    void download_source(const std::string& repo_sources, const std::string& output_dir);
    // Every file below the tree whose name ends with suffix, searched once per suffix.
    const std::vector<std::string>& find_file_by_suffix(const std::string& suffix);
    void _map_path_to_url();
    // How messages name the repository that a file of the tree came from: "destination
    // repository <address>", the address masked; a file of no recorded address (one of a
    // local tree) is named by the tree.
    std::string repository_of(const std::string& path) const;

    std::vector<std::string> _read_download_cmd();
    void _download(const std::string& repo_source, const std::string& data_result);
    void _parse_and_download_file(const XmlElement& elem, const std::string& repo_source,
                                  const std::string& data_result);
    // A download that grows past its bound, or fills the disk, is stopped, removed and
    // refused, naming what stopped it.
    void _download_file_by_cmd(const std::string& url_address, const std::string& data_result,
                               const DownloadBound& bound = {});

    std::string repo_sources;
    std::string output_dir;
    AddressMap dest_data;
    int timeout = 100;
    std::vector<std::string> download_cmd;
    std::unordered_map<std::string, std::string> path_to_url;
    std::map<std::string, std::vector<std::string>> suffix_to_path;
    // The bounds of a fetch by download_source.
    FetchLimits limits;

  private:
    // What the fetch under way may still write; made by download_source (or by the first
    // fetch of a repository outside it).
    MetadataBudget& budget_for(const std::string& data_result);
    std::optional<MetadataBudget> budget_;
};

// Empties, as a failed fetch does, the tree that a fetch into output_dir left when its
// run was killed outright; returns whether there was one.
bool empty_abandoned_fetch(const std::string& output_dir);

// The configuration file holding the [download] section.
extern const std::string DOWNLOAD_CONFIG_FILE;

}  // namespace vorn::target_record_access
