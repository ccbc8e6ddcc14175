/*
 * Holds the destination repositories' metadata on local disk, either fetched into source/<uuid>/
 * folders under an output directory or taken from an existing tree. add_source decides which: an
 * address list goes through download_source, which records each address's folder in dest_data and
 * saves that map as url_path.json, while a folder is read as it stands, with its saved map loaded
 * back. Both paths end in _map_path_to_url, which ties every file of the tree to an address for
 * messages. find_file_by_suffix caches its searches per suffix, so it assumes the tree no longer
 * changes.
 */
#include "vorn/migration_audit/datastruct/target_record_access.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "vorn/migration_audit/datastruct/target_record_access/tree_search.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/removal_on_signal.hpp"
#include "vorn/runtime/run_folder_lock.hpp"
#include "vorn/runtime/text.hpp"
#include "vorn/runtime/uuid.hpp"

namespace vorn::target_record_access {

using logs::LOG;
using runtime::mask_address;

namespace {

// Reads a saved url_path.json back; any value that is not text makes the whole map refused rather
// than partly loaded.
AddressMap address_map_from(const runtime::Json& content, const std::string& path) {
    if (!content.is_object()) throw runtime::TypeError("address map " + path + " is not an object");
    AddressMap addresses;
    for (const auto& [address, directory] : content.items()) {
        if (!directory.is_string())
            throw runtime::TypeError("address map " + path + " holds a non-text directory");
        addresses[address] = directory.get<std::string>();
    }
    return addresses;
}

runtime::Json address_map_json(const AddressMap& addresses) {
    runtime::Json content = runtime::Json::object();
    for (const auto& [address, directory] : addresses) content[address] = directory;
    return content;
}

// The pieces of a comma-separated list, trimmed, without trailing "/", empty ones
// dropped, each once in the order of first appearance.
std::vector<std::string> distinct_sources(const std::string& repo_sources) {
    std::vector<std::string> sources;
    for (const auto& piece : runtime::split(repo_sources, ",")) {
        const std::string source = runtime::rstrip(runtime::strip(piece), "/");
        if (!source.empty() && std::find(sources.begin(), sources.end(), source) == sources.end()) {
            sources.push_back(source);
        }
    }
    return sources;
}

std::string source_dir_of(const std::string& output_dir) {
    return runtime::path_join(output_dir, "source");
}

// After a failed fetch nothing it wrote stays: a half-fetched tree is no use, and what
// a hostile repository sent may be large. The repository folders themselves stay, empty.
// Best effort: the error that ended the fetch is the one to report.
void empty_repository_folders(const std::string& source_dir) noexcept {
    try {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(source_dir, error)) {
            if (entry.is_directory(error) && !entry.is_symlink(error)) {
                for (const auto& inner : std::filesystem::directory_iterator(entry.path(), error))
                    std::filesystem::remove_all(inner.path(), error);
            } else {
                std::filesystem::remove(entry.path(), error);
            }
        }
    } catch (...) {
    }
}

}  // namespace

// The download command is read once here, so changes to the configuration file after construction
// are not seen.
DestDatabaseOperate::DestDatabaseOperate() : download_cmd(_read_download_cmd()) {}

std::string DestDatabaseOperate::find_file_by_suffix_and_path(const std::string& suffix,
                                                              const std::string& data_path) {
    // With no "/", the directory is "", and the entries of list_directory("") are searched.
    const auto slash = data_path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : data_path.substr(0, slash);
    for (const auto& name : list_directory(directory)) {
        if (name.ends_with(suffix)) return runtime::path_join(directory, name);
    }
    return {};
}

void DestDatabaseOperate::add_source(const std::string& repo_sources_text,
                                     const std::string& output_dir_arg) {
    const std::string sources = runtime::strip(repo_sources_text);
    // output_dir is set only after download_source returns, so a failed fetch leaves it unchanged.
    if (sources.starts_with("http") || sources.starts_with("file:///")) {
        download_source(sources, output_dir_arg);
        output_dir = output_dir_arg;
    } else if (path_exists(sources)) {
        // Setting repo_sources and output_dir to the same folder is what require_databases reads
        // as a local tree, checked as a whole instead of per address.
        repo_sources = sources;
        output_dir = sources;
        const auto maps = search_tree(sources, URL_PATH_JSON);
        // With several maps, only the first one found is used.
        if (maps.size() > 1)
            LOG.warning("source data error, please check files " + runtime::list_repr(maps));
        if (!maps.empty())
            dest_data = address_map_from(utils::load_json_file(maps.front()), maps.front());
    } else {
        throw BaseCustomException("repository source \"" + mask_address(sources) +
                                  "\" is neither an address (http://, https:// or file:///) nor "
                                  "an existing folder of downloaded metadata");
    }
    _map_path_to_url();
}

void DestDatabaseOperate::download_source(const std::string& repo_sources_text,
                                          const std::string& output_dir_arg) {
    repo_sources = repo_sources_text;
    const std::string source_dir = source_dir_of(output_dir_arg);
    // A symlink at the source folder's place is removed too, so the fetch never writes through it
    // into another folder.
    if (path_exists(source_dir) || std::filesystem::is_symlink(source_dir))
        std::filesystem::remove_all(source_dir);
    runtime::makedirs(source_dir, configs::DIR_MODE, false);
    // Until the tree is whole, a signal that ends the run takes it, and a run killed
    // outright leaves it locked by nobody, for a later run to empty.
    runtime::FolderLock fetching(source_dir);
    const runtime::RemovedOnSignal removal_on_signal(source_dir);
    LOG.info("start download source database ...");
    // The budget lives only for this fetch: it is reset on both the failing and the succeeding
    // path, so it is never left bound to the previous run's folder.
    budget_.emplace(source_dir, limits);
    try {
        for (const auto& source : distinct_sources(repo_sources_text)) {
            LOG.info("download source for " + mask_address(source) + "...");
            const std::string data_result = runtime::path_join(source_dir, runtime::uuid1());
            runtime::makedirs(data_result, configs::DIR_MODE, false);
            LOG.info("results are saved in " + data_result);
            // The address is mapped before its download starts, so the map names every folder that
            // was made, even the one whose download failed.
            dest_data[source] = data_result;
            _download(source, data_result);
        }
    } catch (...) {
        budget_.reset();
        empty_repository_folders(source_dir);
        throw;
    }
    budget_.reset();
    // The map is saved, and the lock released, only once every repository has been fetched; a
    // killed run leaves no map and a locked tree.
    utils::save_data_to_json_file(runtime::path_join(source_dir, URL_PATH_JSON),
                                  address_map_json(dest_data));
    fetching.release();
}

bool empty_abandoned_fetch(const std::string& output_dir) {
    const std::string source_dir = source_dir_of(output_dir);
    return runtime::act_on_abandoned(source_dir, [&] { empty_repository_folders(source_dir); });
}

const std::vector<std::string>& DestDatabaseOperate::find_file_by_suffix(
    const std::string& suffix) {
    // A static empty list, so the returned reference stays valid when there is no tree.
    static const std::vector<std::string> nothing;
    const std::string trimmed = runtime::strip(suffix);
    if (const auto cached = suffix_to_path.find(trimmed); cached != suffix_to_path.end())
        return cached->second;
    // Without a tree, the result is not cached, so a search after add_source still looks at the
    // new tree.
    if (output_dir.empty()) return nothing;
    // A std::map keeps its elements in place on later inserts, so references returned earlier stay
    // valid.
    return suffix_to_path[trimmed] = search_tree(output_dir, "*" + trimmed);
}

std::string DestDatabaseOperate::repository_of(const std::string& path) const {
    const auto found = path_to_url.find(path);
    // A file recorded with an empty address, such as one of a local tree without a saved map, is
    // named by output_dir instead.
    const bool known = found != path_to_url.end() && !found->second.empty();
    return "destination repository " + mask_address(known ? found->second : output_dir);
}

void DestDatabaseOperate::_map_path_to_url() {
    if (output_dir.empty()) return;
    for (const auto& path : search_tree(output_dir, "*")) {
        if (is_directory(path)) continue;
        std::string address;
        for (const auto& [source, directory] : dest_data) {
            // A file belongs to the first address whose folder name appears anywhere in its path:
            // for example, /out/source/u1/repodata/x.sqlite matches the folder /out/source/u1,
            // whose basename is "u1". A file that matches no folder is recorded with an empty
            // address.
            if (path.find(runtime::basename(directory)) != std::string::npos) {
                address = source;
                break;
            }
        }
        path_to_url[path] = address;
    }
}

}  // namespace vorn::target_record_access
