// The audit's result files: the check result with the completed deletion reasons, the
// upgrade plan, the two debug files and the dependency list of the destination rpm.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/datastruct/table_store_access.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/sql_rows.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

// The map's names are distinct, so members are appended without the object's linear
// key search.
Json reasons_json(const runtime::OrderedMap<ReasonList>& reasons) {
    Json result = Json::object();
    auto& members = result.get_ref<Json::object_t&>();
    members.reserve(reasons.size());
    for (const auto& [name, tuples] : reasons) {
        Json entries = Json::array();
        for (const auto& tuple : tuples) entries.push_back(reason_json(tuple));
        members.emplace_back(name, std::move(entries));
    }
    return result;
}

// Opened write-only, created 0640 (less the umask) and truncated; closed on every path.
class WriteOnlyFile {
  public:
    explicit WriteOnlyFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640)) {
        if (fd_ < 0) runtime::raise_os_error(errno, path);
    }
    ~WriteOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    WriteOnlyFile(const WriteOnlyFile&) = delete;
    WriteOnlyFile& operator=(const WriteOnlyFile&) = delete;

    void write_all(const std::string& text, const std::string& path) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                runtime::raise_os_error(errno, path);
            }
            done += static_cast<std::size_t>(n);
        }
    }
    void close(const std::string& path) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) runtime::raise_os_error(errno, path);
    }

  private:
    int fd_;
};

// A planned package as the debug file shows it: with every column of its row. The record
// keeps only the columns the checks read, as a repository's descriptions alone may take
// gigabytes; so the row is read here, one package at a time, and let go once written. A
// row the database will not give whole (a value longer than a connection reads) leaves
// the record's own columns, which is no reason to lose the run's results.
Json debug_record(const DestPackageRecord& record) {
    Json result = record.to_json();
    if (record.primary_db_path.empty()) return result;
    try {
        Json columns = table_store_access::SqliteDatabaseOp::collect_packages_by_key(
            record.pkg_key, record.primary_db_path);
        if (!columns.empty()) result["pkg_info"] = std::move(columns);
    } catch (const runtime::sql::DatabaseError& error) {
        LOG.warning("the debug record of " + record.src_pkg_name +
                    " holds only the package columns the check reads: " + error.what());
    }
    return result;
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
    WriteOnlyFile file(path);
    file.write_all(runtime::join(lines, "\n"), path);
    file.close(path);
}

}  // namespace

void PkgAudit::_write_result() {
    if (!std::filesystem::exists(output_path))
        runtime::makedirs(output_path, configs::DIR_MODE, true);
    _add_delete_pkg_reason();

    const std::string result_path =
        runtime::path_join(output_path, "check_result-" + job_id + ".json");
    const std::string upgrade_info_path =
        runtime::path_join(output_path, "upgrade-" + job_id + ".json");
    const std::string extract_install_info_path =
        runtime::path_join(output_debug_path, "extract_install_info-" + job_id + ".json");
    const std::string dest_collect_path =
        runtime::path_join(output_debug_path, "dest_collect_result-" + job_id + ".json");
    const std::string rpm_dep_result_path =
        runtime::path_join(output_path, "rpm_dep-" + job_id + ".txt");

    // The later stages take a check result for the sign of a finished run. So the one of
    // an earlier run of this job goes first, the new one is written last, and a failure on
    // the way (a full disk) removes every file of the set written so far.
    std::vector<std::string> written;
    try {
        std::filesystem::remove(result_path);

        written.push_back(upgrade_info_path);
        _extract_and_save_upgrade_info();

        written.push_back(extract_install_info_path);
        utils::save_data_to_json_file(extract_install_info_path,
                                      reasons_json(extract_package_info));
        LOG.info("Extract packages info results are saved: " + extract_install_info_path);

        written.push_back(dest_collect_path);
        utils::save_members_to_json_file(dest_collect_path,
                                         [this](const utils::JsonMemberWriter& write) {
                                             for (const auto& [name, record] : dest_package_info)
                                                 write(name, debug_record(record));
                                         });
        LOG.info("Target collect results are saved: " + dest_collect_path);

        written.push_back(rpm_dep_result_path);
        try {
            write_lines(rpm_dep_result_path, rpm_deps);
        } catch (const runtime::OSError& error) {
            LOG.error("Write file " + rpm_dep_result_path + " failed, please check your data!");
            throw BaseCustomException(error, std::current_exception());
        }
        if (::chmod(rpm_dep_result_path.c_str(), configs::FILE_MODE) != 0)
            runtime::raise_os_error(errno, rpm_dep_result_path);
        LOG.info("rpm deps are saved: " + rpm_dep_result_path);

        utils::save_data_to_json_file(result_path, check_result.to_json());
        LOG.info("Check results are saved: " + result_path);
    } catch (...) {
        std::error_code ignored;
        for (const auto& path : written) std::filesystem::remove(path, ignored);
        throw;
    }
    LOG.info("Check finished!");
}

void PkgAudit::_add_delete_pkg_reason() {
    for (const auto& name : dnf_remove_packages)
        check_result.add_delete_pkg_reason(name, "dnf removed");
    for (const auto& name : check_result.src_pre_delete_pkg)
        check_result.add_delete_pkg_reason(name, "pre delete");
    for (const auto& name : check_result.src_post_delete_pkg) {
        if (dnf_remove_packages.contains(name)) continue;
        check_result.add_delete_pkg_reason(name, kernel_packages.contains(name)
                                                     ? "clear environment"
                                                     : "clear environment, not found update pkg");
    }
    // Only packages that already go get the details of why; the keys do not change here.
    std::vector<std::string> deleted;
    for (const auto& [name, reason] : check_result.src_delete_pkg_reason) deleted.push_back(name);
    for (const auto& name : deleted) {
        for (const auto& [src, dest] : check_result.dest_low_version_pkg)
            if (src == name) check_result.add_delete_pkg_reason(name, "low version: " + dest);
        for (const auto& entry : check_result.error_information)
            if (entry.src_pkg == name)
                check_result.add_delete_pkg_reason(name, entry.conflict_type);
    }
}

}  // namespace vorn::pkg_audit
