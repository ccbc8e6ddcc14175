// The fetch half of the store: download settings, index and database downloads, and
// their verification.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/component/decompress/inflate_maker.hpp"
#include "vorn/migration_audit/component/decompress/root_inflater.hpp"
#include "vorn/migration_audit/datastruct/target_record_access.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/database_check.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/download_stop.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/repomd_reader.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/tree_search.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/sha256.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

const std::string DOWNLOAD_CONFIG_FILE = "/etc/vorn/vorn.conf";

using logs::LOG;
using runtime::mask_address;

namespace {

constexpr int kAttempts = 4;

std::string download_setting(const std::string& key) {
    return runtime::to_lower(utils::read_config(DOWNLOAD_CONFIG_FILE, "download", key));
}

// An optionally signed decimal integer with white space around it.
std::optional<int> parse_integer(const std::string& text) {
    const std::string trimmed = runtime::strip(text);
    std::size_t digits_from = trimmed.starts_with('+') || trimmed.starts_with('-') ? 1 : 0;
    if (trimmed.size() == digits_from ||
        trimmed.find_first_not_of("0123456789", digits_from) != std::string::npos) {
        return std::nullopt;
    }
    try {
        return std::stoi(trimmed);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

// A failed run may leave an empty or partial target; it must not pass for a download.
void remove_failed_target(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) runtime::raise_os_error(errno, path);
}

void remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) runtime::raise_os_error(errno, path);
}

std::int64_t file_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) runtime::raise_os_error(errno, path);
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

std::vector<std::string> DestDatabaseOperate::_read_download_cmd() {
    const std::string quiet = download_setting("quiet");
    const std::string check_certificate = download_setting("check_certificate");
    std::vector<std::string> cmd{"wget"};
    if (quiet == "true") cmd.push_back("-q");
    if (check_certificate == "false") cmd.push_back("--no-check-certificate");
    const std::string timeout_text = download_setting("timeout");
    timeout = parse_integer(timeout_text).value_or(100);
    return cmd;
}

void DestDatabaseOperate::_download_file_by_cmd(const std::string& url_address,
                                                const std::string& data_result,
                                                const DownloadBound& bound) {
    // The download names its target in full, so the working directory stays: relative
    // paths that the user gave keep their meaning for the rest of the run.
    LOG.info("downloading " + mask_address(url_address) + " ...");
    const std::string file_path = runtime::path_join(data_result, runtime::basename(url_address));
    std::vector<std::string> cmd;
    std::optional<DownloadCredentials> credentials;
    if (url_address.starts_with("http")) {
        credentials.emplace(url_address);
        cmd = download_cmd;
        cmd.insert(cmd.end(), credentials->arguments().begin(), credentials->arguments().end());
        cmd.insert(cmd.end(), {"-O", file_path});
    } else if (url_address.starts_with("file:///")) {
        cmd = {"cp", url_address.substr(7), data_result};
    } else {
        throw BaseCustomException("can not download " + mask_address(url_address));
    }
    // Every run would end at once. Checked here, not when the settings are read, so that
    // an audit on metadata already on disk never needs a usable value.
    if (timeout <= 0) {
        throw BaseCustomException(DOWNLOAD_CONFIG_FILE + ": [download] timeout is \"" +
                                  std::to_string(timeout) +
                                  "\"; expected a number of seconds above 0");
    }
    // A server that sends without end must not fill the disk: the program is stopped
    // when its file grows past the bound, and such a file is not tried again.
    const auto max_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(bound.bytes, 0));
    const MetadataBudget& budget = budget_for(data_result);
    for (int run = 0; run < kAttempts; ++run) {
        budget.check_time(mask_address(url_address));
        command::RunOptions options{.timeout = budget.run_seconds(timeout),
                                    .raise_exception = false,
                                    .max_file_size = max_bytes};
        if (credentials) credentials->add_to(options);
        const auto finished = command::Command::run_single_cmd_status(cmd, options);
        const auto stop = download_stop(finished, bound, cmd.front());
        if (finished.returncode != 0) remove_failed_target(file_path);
        if (stop)
            throw BaseCustomException("download of " + mask_address(url_address) + " " + *stop);
        if (!finished.returncode) budget.check_time(mask_address(url_address));
        if (path_exists(file_path)) return;
    }
    if (!path_exists(file_path))
        throw BaseCustomException("download file error " + mask_address(url_address));
}

MetadataBudget& DestDatabaseOperate::budget_for(const std::string& data_result) {
    if (!budget_) budget_.emplace(data_result, limits);
    return *budget_;
}

void DestDatabaseOperate::_download(const std::string& repo_source,
                                    const std::string& data_result) {
    const std::string url_address = runtime::path_join(repo_source, "repodata", "repomd.xml");
    const std::string repository = "destination repository " + mask_address(repo_source);
    MetadataBudget& budget = budget_for(data_result);
    _download_file_by_cmd(url_address, data_result,
                          budget.bound(limits.index_bytes, data_result, repository, "repomd.xml"));
    const std::string repomd_xml = runtime::path_join(data_result, "repomd.xml");
    if (!path_exists(repomd_xml))
        throw BaseCustomException("download file error " + mask_address(url_address));
    budget.spend(file_size(repomd_xml));
    // Counted before any is fetched: each may take a run's worth of time-outs.
    const std::vector<XmlElement> locations = read_locations(repomd_xml);
    if (const std::size_t count = database_count(locations); count > limits.index_databases) {
        throw BaseCustomException(repository + ": its index names " + std::to_string(count) +
                                  " databases, more than the " +
                                  std::to_string(limits.index_databases) +
                                  " that one repository index may name");
    }
    for (const auto& element : locations)
        _parse_and_download_file(element, repo_source, data_result);
}

void DestDatabaseOperate::_parse_and_download_file(const XmlElement& elem,
                                                   const std::string& repo_source,
                                                   const std::string& data_result) {
    MetadataBudget& budget = budget_for(data_result);
    const std::string repository = "destination repository " + mask_address(repo_source);
    for (const auto& [attribute, raw_value] : elem.attributes) {
        const std::string value = runtime::strip(raw_value);
        if (!names_database(value)) continue;
        // A password in an address runs to its last "@": an "@" in a location would move
        // that end into the path and send the password, or part of it, to whatever host the
        // index names after it. Real indexes name their databases by digest and name alone.
        if (value.find('@') != std::string::npos) {
            throw BaseCustomException(repository + ": its index names the database \"" + value +
                                      "\", whose \"@\" no database location holds");
        }
        const std::string url = runtime::path_join(repo_source, value);
        const std::string file_name = runtime::basename(value);
        const std::string result_path = runtime::path_join(data_result, file_name);
        const DownloadBound download_bound =
            budget.bound(limits.database_bytes, data_result, repository, file_name);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            _download_file_by_cmd(url, data_result, download_bound);
            if (!path_exists(result_path)) {
                LOG.error("download file " + result_path + " error");
                continue;
            }
            // Computed here rather than by a checksum program, so that no path text
            // (a blank in a directory name) can spoil the comparison.
            const std::string sha256 = runtime::sha256_file(result_path);
            if (file_name.starts_with(sha256)) break;
            LOG.error("check file " + result_path + " error, sha256: " + sha256);
            remove_file(result_path);
        }
        if (!path_exists(result_path))
            throw BaseCustomException("download file error " + mask_address(url));
        const std::int64_t packed_size = file_size(result_path);
        budget.spend(packed_size);
        std::string database = result_path;
        for (const std::string suffix : {".gz", ".bz2"}) {
            if (!result_path.ends_with(suffix)) continue;
            try {
                inflate_maker::InflateMaker::decompress(result_path, data_result, budget.left());
            } catch (const root_inflater::UnpackTooLarge& refusal) {
                throw BaseCustomException(repository + ": unpacking " + file_name +
                                              " stopped: " + refusal.what() + " " +
                                              budget.unpack_refusal(refusal, data_result),
                                          std::current_exception());
            }
            database.resize(database.size() - suffix.size());
            budget.spend(file_size(database));
            // The extractor removed the packed file.
            budget.give_back(packed_size);
            break;
        }
        // A database left packed is never opened.
        if (!database.ends_with(".sqlite")) continue;
        refuse_unsafe_database(repository, database);
    }
}

}  // namespace vorn::target_record_access
