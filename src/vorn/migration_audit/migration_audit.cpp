/*
 * Runs a migration audit. run first checks the names that become knowledge-base folders. It then
 * gathers collection data, either by running a collector on this server or by unpacking an offline
 * archive. Next it chooses the source distribution name the knowledge base accepts, runs each
 * check the collection kinds list, and sets modes on the output trees. The members these steps
 * fill are read by the later steps and by callers: src_base_info, the collect results, checks_run,
 * failed_checks, src_os_name_used and the knowledge-base gap and advice texts. This is why loading
 * must come before configuring, and configuring before the checks. remove_leftovers and
 * result_paths stand apart from run: one clears what killed runs left, the other lists what a run
 * produced.
 */
#include "vorn/migration_audit/migration_audit.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "vorn/migration_audit/check/device_fit_audit.hpp"
#include "vorn/migration_audit/check/fit_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/collect/fit_harvest.hpp"
#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/unowned_markers.hpp"
#include "vorn/migration_audit/component/command/user_home.hpp"
#include "vorn/migration_audit/component/decompress/inflate_maker.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/stale_wget_settings.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/wget_home.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/required_programs.hpp"
#include "vorn/migration_audit/tool/route_builder.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/passwd_file.hpp"
#include "vorn/runtime/printed_form.hpp"
#include "vorn/runtime/run_step.hpp"
#include "vorn/runtime/text.hpp"
#include "vorn/runtime/uuid.hpp"

namespace vorn::migration_audit {

namespace fs = std::filesystem;
using logs::LOG;

namespace {

// These names are looked up anywhere inside the unpacked archive by find_first_below, not just at
// its top.
const std::string kBaseInfoFile = "base_info.json";
const std::string kPkgResultFile = "pkg_harvest_result.json";
const std::string kHardwareResultFile = "hardware_collect_result.json";

// A base-information value as the log lines and set_config take it: a text as it is,
// anything else in its printed form.
std::string plain_text(const runtime::Json& value) {
    // The JSON text "x86_64" yields x86_64 without quotes, while a number or an object yields its
    // printed form.
    return value.is_string() ? value.get<std::string>() : runtime::printed_form(value);
}

// One settings line: the label padded to 26 characters, a colon, then the value.
void log_setting(const std::string& label, const std::string& value) {
    std::string padded = label;
    // Longer labels are kept whole. "offline collect data path" has 25 characters and so gets one
    // space before the colon.
    if (padded.size() < 26) padded.resize(26, ' ');
    LOG.info("%s:%s", padded, value);
}

void make_dir_if_absent(const std::string& path) {
    if (!fs::exists(path)) runtime::makedirs(path, configs::DIR_MODE, true);
}

bool contains(const runtime::Json& kinds, const std::string& kind) {
    // A missing value or an object selects no check. A non-text item never equals a kind, so it
    // never matches.
    if (!kinds.is_array()) return false;
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](const runtime::Json& item) { return item == kind; });
}

// The collection kinds choose the checks: anything but a list of texts would choose none,
// and the run would end as if everything had been checked.
void require_kind_list(const runtime::Json& kinds, const std::string& path) {
    const auto text = [](const runtime::Json& kind) { return kind.is_string(); };
    if (kinds.is_array() && std::all_of(kinds.begin(), kinds.end(), text)) return;
    std::string found = kinds.dump();
    // Long values are cut to 100 characters plus "..." so the message stays readable.
    if (found.size() > 100) found = found.substr(0, 100) + "...";
    throw BaseCustomException(path +
                              ": expected the key \"collect_type\" to hold a list of collection "
                              "kinds (texts), found " +
                              found);
}

// The entries of a result folder, sorted, folders marked with a trailing "/".
void add_entries(const fs::path& folder, std::vector<std::string>& paths) {
    std::error_code error;
    // A missing folder, or a path that is not a folder, adds nothing.
    if (!fs::is_directory(folder, error)) return;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        entries.push_back(entry.path().string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(entries.begin(), entries.end());
    paths.insert(paths.end(), entries.begin(), entries.end());
}

std::string home_of(const std::string& user) {
    // An empty user comes from "~" or "~/...", and means HOME, else the home of the effective
    // user's account, else "".
    if (user.empty()) {
        if (const char* home = std::getenv("HOME")) return home;
        return runtime::home_of_uid(::geteuid()).value_or("");
    }
    return command::home_of_user(user).value_or("");
}

// Whether the knowledge base holds the repository database of a distribution.
bool knows_distribution(const std::string& name, const std::string& arch) {
    std::error_code error;
    // A distribution counts only when DATABASE_PATH/name/arch/primary is a directory; an empty
    // name never counts.
    return !name.empty() &&
           fs::is_directory(fs::path(configs::DATABASE_PATH) / name / arch / "primary", error);
}

// The distributions the knowledge base holds for an architecture, sorted.
std::vector<std::string> known_distributions(const std::string& arch) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing DATABASE_PATH sets the error code and yields an empty list.
    for (const auto& entry : fs::directory_iterator(configs::DATABASE_PATH, error)) {
        const std::string name = entry.path().filename().string();
        if (knows_distribution(name, arch)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file of an offline archive, loaded; content its reader refuses is reported against
// the file.
template <typename Load>
auto load_archive_file(const std::string& path, Load load) -> decltype(load(path)) {
    return utils::read_json_content(path, [&] { return load(path); });
}

}  // namespace

std::string find_first_below(const std::string& root, const std::string& name) {
    std::error_code error;
    const fs::path own = fs::path(root) / name;
    // The root's own entry wins over any deeper one, so root/base_info.json beats
    // root/a/base_info.json. symlink_status lets even a link of that name count as found.
    if (fs::exists(fs::symlink_status(own, error))) return own.string();
    // A root that cannot be opened gives "".
    fs::directory_iterator entries(root, fs::directory_options::skip_permission_denied, error);
    if (error) return "";
    for (const auto& entry : entries) {
        std::error_code entry_error;
        // Links to folders are not entered, and the first subfolder in iteration order that holds
        // a match decides the result.
        if (entry.is_symlink(entry_error) || !entry.is_directory(entry_error)) continue;
        std::string found = find_first_below(entry.path().string(), name);
        if (!found.empty()) return found;
    }
    return "";
}

std::string resolve_user_path(const std::string& path) {
    std::string expanded = path;
    if (path.starts_with("~")) {
        const auto slash = path.find('/');
        // The user is the text between "~" and the first slash: "~bob/x" gives user "bob" and rest
        // "/x", while "~" gives an empty user and no rest.
        const std::string user =
            path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::string home = home_of(user);
        // An unknown user leaves the path as it is, as a shell does.
        if (!home.empty() || user.empty()) {
            expanded = home + (slash == std::string::npos ? "" : path.substr(slash));
        }
    }
    // A relative result is taken from the current directory. weakly_canonical resolves the part
    // that exists and normalizes the rest lexically.
    return fs::weakly_canonical(fs::absolute(expanded)).string();
}

MigrationAudit::MigrationAudit(MigrationAuditOptions options)
    : repo_sources(std::move(options.repo_sources)),
      reserved_packages(std::move(options.reserved_packages)),
      business_packages(std::move(options.business_packages)),
      other_os_data(std::move(options.other_os_data)),
      target_os_name(std::move(options.target_os_name)),
      relationship_files(std::move(options.relationship)),
      os_name(std::move(options.os_name)) {}

std::string MigrationAudit::output_dir() {
    return runtime::path_join(configs::OUTPUT_DIR, configs::MIGRATION_AUDIT);
}

std::string MigrationAudit::debug_dir() {
    return runtime::path_join(configs::OUTPUT_DIR, configs::MIGRATION_AUDIT_DEBUG);
}

void MigrationAudit::remove_leftovers() noexcept {
    try {
        // The count is the sum of what each cleaner reports. Any one of them raising skips the log
        // line, because the catch below swallows it.
        const int removed = route_builder::remove_abandoned_temp_folders() +
                            pkg_harvest::remove_abandoned_unowned_markers() +
                            pkg_audit::PkgAudit::empty_abandoned_fetches(debug_dir()) +
                            target_record_access::remove_stale_wget_settings() +
                            target_record_access::remove_abandoned_wget_homes();
        if (removed > 0) {
            LOG.info("%s", "removed " + std::to_string(removed) +
                               " folders left by runs that were killed");
        }
    } catch (...) {
        // What cannot be removed now is tried again by the next run.
    }
}

void MigrationAudit::run() {
    LOG.info("start checking ...");
    // The names become folders of the knowledge-base paths; one that climbs out of the
    // knowledge base would read whatever lies there.
    utils::require_knowledge_base_name("--os-name", os_name);
    utils::require_knowledge_base_name("--target-os-name", target_os_name);
    LOG.info("init the database ...");
    make_dir_if_absent(output_dir());
    // Loading fills src_base_info, which every later step dereferences.
    runtime::in_step(
        other_os_data.empty() ? "collecting this server" : "reading the collection archive",
        [&] { _load_src_collect_results(); });
    // The collected values also become knowledge-base folders, so they are checked once they are
    // known.
    utils::require_knowledge_base_name("the collected os_name",
                                       plain_text(src_base_info->os_name()));
    utils::require_knowledge_base_name("the collected arch", plain_text(src_base_info->arch()));
    // Configuration must precede the checks, which rely on set_config having chosen a source name.
    _configure_src_os();
    _run_checks();
    _apply_output_modes();
}

void MigrationAudit::_configure_src_os() {
    const std::string arch = plain_text(src_base_info->arch());
    // State from any earlier call is cleared, so a failed search leaves src_os_name_used empty.
    src_os_name_candidates.clear();
    src_os_name_used.reset();
    knowledge_base_gap.clear();
    knowledge_base_advice.clear();
    // --os-name is tried before the collected name. The first candidate whose set_config does not
    // raise BaseCustomException is used, and the rest are not tried.
    if (!os_name.empty()) src_os_name_candidates.push_back(os_name);
    src_os_name_candidates.push_back(plain_text(src_base_info->os_name()));
    for (const auto& candidate : src_os_name_candidates) {
        try {
            shared_trait::shared_trait.set_config(candidate, target_os_name, arch, false);
        } catch (const BaseCustomException&) {
            continue;
        }
        log_setting("src_os_name", candidate);
        src_os_name_used = candidate;
        return;
    }
    LOG.warning("%s", "database for " + runtime::list_repr(src_os_name_candidates) + " not exists");
    // The run goes on: the package check gets the destination from the repositories and
    // the hardware check reads no knowledge base, while the business-software check ends
    // at the first knowledge-base file it lacks. What is missing, and how to name a
    // distribution the knowledge base does hold, goes to the log and to the caller.
    _describe_knowledge_base_gap(arch);
    LOG.warning("%s", knowledge_base_gap +
                          "; the package check runs without that database, the "
                          "business-software check stops; " +
                          knowledge_base_advice);
}

void MigrationAudit::_describe_knowledge_base_gap(const std::string& arch) {
    // The names are joined with ", "; an empty list reads as "no distribution".
    const std::string known = runtime::join(known_distributions(arch), ", ");
    const std::string holds = "holds databases for " +
                              (known.empty() ? std::string("no distribution") : known) + " (" +
                              arch + ")";
    const std::string knowledge_base = "the knowledge base in " + configs::DATABASE_PATH;
    // Without the destination's database no source candidate can pass, so the fault is
    // the destination's, not the source's.
    if (!knows_distribution(target_os_name, arch)) {
        // With no --target-os-name and an empty knowledge base on x86_64, this reads
        // "--target-os-name is missing: the knowledge base in <DATABASE_PATH> holds databases for
        // no distribution (x86_64)".
        knowledge_base_gap =
            (target_os_name.empty() ? std::string("--target-os-name is missing")
                                    : "--target-os-name \"" + target_os_name + "\" is unknown") +
            ": " + knowledge_base + " " + holds;
        knowledge_base_advice =
            "install the knowledge base or name a distribution it holds with --target-os-name";
    } else {
        knowledge_base_gap = knowledge_base +
                             " has no database for the source distribution (tried " +
                             runtime::list_repr(src_os_name_candidates) + "); it " + holds;
        knowledge_base_advice =
            "install the knowledge base or name a distribution it holds with --os-name";
    }
}

void MigrationAudit::_run_checks() {
    // On the archive path this list has passed require_kind_list. On the collector path, contains
    // still treats a non-array as listing nothing.
    const runtime::Json& kinds = src_base_info->collect_type();
    const std::string arch = plain_text(src_base_info->arch());
    if (contains(kinds, configs::MIGRATION_AUDIT_HARVEST)) {
        make_dir_if_absent(debug_dir());
        // The audit gets a pointer to src_base_info and lives only within this block.
        pkg_audit::PkgAudit audit(
            pkg_audit::PkgAuditOptions{.repo_sources = repo_sources,
                                       .src_base_info = &*src_base_info,
                                       .src_collect_results = &src_collect_results,
                                       .target_os_name = target_os_name,
                                       .reserve_packages = reserved_packages,
                                       .business_packages = business_packages,
                                       .arch = arch});
        runtime::in_step("the package check", [&] { audit.run(); });
        checks_run.push_back(configs::MIGRATION_AUDIT_HARVEST);
        // Only the package check's verdict is recorded in failed_checks; the other checks add only
        // to checks_run.
        if (audit.check_result.summary.result != pkg_audit::AuditVerdictRecord::SUCCESS)
            failed_checks.push_back(configs::MIGRATION_AUDIT_HARVEST);
    }
    if (contains(kinds, configs::COMPACT_COLLECT)) {
        runtime::in_step("the business software compatibility check", [&] {
            fit_audit::FitAudit(relationship_files, src_collect_results, *src_base_info).run();
        });
        checks_run.push_back(configs::COMPACT_COLLECT);
    }
    if (contains(kinds, configs::HARDWARE_COLLECT)) {
        // Only _load_other_os_data sets src_hardware_results. After a live collection this branch
        // therefore always takes the warning.
        if (src_hardware_results) {
            runtime::in_step("the hardware compatibility check", [&] {
                device_fit_audit::DeviceFitAudit(*src_hardware_results, *src_base_info).run();
            });
            checks_run.push_back(configs::HARDWARE_COLLECT);
        } else {
            LOG.warning("%s", "the collection lists " + configs::HARDWARE_COLLECT +
                                  " but holds no " + kHardwareResultFile +
                                  ", the hardware check is skipped");
        }
    }
}

std::vector<std::string> MigrationAudit::programs_needed() const {
    using namespace required_programs;
    std::vector<std::string> programs;
    const auto add = [&](const std::vector<std::string>& list) {
        programs.insert(programs.end(), list.begin(), list.end());
    };
    // An archive needs only the programs that read it. A live run needs the full collection set
    // when repositories are given, else the compatibility set.
    if (!other_os_data.empty()) {
        add(OFFLINE_ARCHIVE);
    } else {
        add(repo_sources.empty() ? COMPAT_COLLECTION : FULL_COLLECTION);
    }
    if (!repo_sources.empty()) {
        add(REPOSITORY_METADATA);
        // wget only fetches addresses on the network; file:/// sources are copied.
        const auto sources = runtime::split(repo_sources, ",");
        if (std::none_of(sources.begin(), sources.end(), [](const std::string& source) {
                return runtime::strip(source).starts_with("http");
            })) {
            std::erase(programs, std::string("wget"));
        }
    }
    return programs;
}

bool MigrationAudit::checks_missed_knowledge_base() const {
    // Once a candidate was accepted this is false. Otherwise it is true when any check other than
    // the hardware one ran, so a run whose only check was hardware gives false.
    if (src_os_name_used) return false;
    return std::any_of(checks_run.begin(), checks_run.end(),
                       [](const std::string& check) { return check != configs::HARDWARE_COLLECT; });
}

void MigrationAudit::_apply_output_modes() const {
    for (const auto& tree : {output_dir(), debug_dir()}) {
        // Only trees that exist are touched, and both folders and files get their configured
        // modes.
        if (fs::exists(tree)) utils::recurse_chmod(tree, configs::DIR_MODE, configs::FILE_MODE);
    }
}

void MigrationAudit::_load_src_collect_results() {
    if (!other_os_data.empty()) {
        _load_other_os_data();
    } else {
        std::unique_ptr<pkg_harvest::PkgHarvest> collector;
        if (!repo_sources.empty()) {
            // Repository sources choose the full harvest; without them, CompactCollect gathers
            // only what the reserved packages need.
            collector = std::make_unique<migration_audit_harvest::MigrationAuditHarvest>();
        } else {
            collector = std::make_unique<fit_harvest::CompactCollect>(reserved_packages);
        }
        collector->collect();
        // The collector goes with this block: its records move over.
        src_collect_results = std::move(collector->get_pkg_harvest_result());
        src_base_info = collector->get_harvest_rootinfo();
        // Only this path sets collect_archive_path, which result_paths lists first.
        collect_archive_path = collector->archive_path();
    }
    if (!src_base_info) {
        throw BaseCustomException("Data " + other_os_data + " error: the archive holds no " +
                                  kBaseInfoFile);
    }
    // The per-uuid log handler is added before the settings lines, so those lines land in that log
    // too.
    logs::add_log_file_handler(LOG, src_base_info->uuid());
    LOG.info("%s%s", "migration audit for ", src_base_info->uuid());
    log_setting("target_os_name", target_os_name);
    log_setting("arch", plain_text(src_base_info->arch()));
    log_setting("offline collect data path", other_os_data);
    log_setting("repo sources", repo_sources);
    log_setting("reserved packages", reserved_packages);
    log_setting("business packages", business_packages);
    log_setting("relationship file path", relationship_files);
}

void MigrationAudit::_load_other_os_data() {
    // A fresh uuid1 folder under data_dir keeps each run's unpacked data apart.
    unpack_dir = runtime::path_join(route_builder::RouteBuilder::data_dir(), runtime::uuid1());
    if (!fs::exists(unpack_dir)) {
        runtime::makedirs(unpack_dir, configs::DIR_MODE, true);
        ::chmod(unpack_dir.c_str(), configs::DIR_MODE);
    }
    // Only names ending in ".tar.gz" are accepted, so "data.tgz" raises.
    if (!other_os_data.ends_with(".tar.gz")) {
        throw BaseCustomException("Data " + other_os_data + " error");
    }
    // The archive path undergoes "~" expansion and is made absolute before unpacking.
    inflate_maker::InflateMaker::decompress(resolve_user_path(other_os_data), unpack_dir);

    if (const auto found = find_first_below(unpack_dir, kBaseInfoFile); !found.empty()) {
        src_base_info = load_archive_file(found, [](const std::string& path) {
            auto record = HarvestKindRecord::load(path);
            // All four keys are checked before require_kind_list reads collect_type.
            for (const char* key : {"uuid", "collect_type", "os_name", "arch"}) {
                if (!record.has_field(key)) utils::json_member(record.to_json(), key, path);
            }
            require_kind_list(record.collect_type(), path);
            return record;
        });
    }
    // The package results file is optional. Without it, src_collect_results keeps whatever it
    // held.
    if (const auto found = find_first_below(unpack_dir, kPkgResultFile); !found.empty()) {
        // A field a record lacks stays absent: only a check that reads it fails, and the
        // record names the file, the package and the field then.
        src_collect_results = load_archive_file(found, pkg_harvest_record::PkgHarvestRecord::load);
    }
    if (const auto found = find_first_below(unpack_dir, kHardwareResultFile); !found.empty()) {
        src_hardware_results = load_archive_file(found, HardwareConfigData::load);
    }
}

// Paths come in this order: the collection archive, the sorted entries of output/<uuid>, the debug
// folder of the uuid as a whole, the entries of OUTPUT_DIR/<uuid>/MIGRATION_AUDIT, then the log
// file.
std::vector<std::string> MigrationAudit::result_paths() const {
    std::vector<std::string> paths;
    if (!collect_archive_path.empty() && fs::exists(collect_archive_path)) {
        paths.push_back(collect_archive_path);
    }
    // Without base info there is no uuid, so only the archive can be listed.
    if (!src_base_info) return paths;
    const std::string& uuid = src_base_info->uuid();
    add_entries(fs::path(output_dir()) / uuid, paths);
    if (fs::is_directory(fs::path(debug_dir()) / uuid)) {
        // The debug folder is listed once, marked with a trailing "/", rather than entry by entry.
        paths.push_back((fs::path(debug_dir()) / uuid).string() + "/");
    }
    add_entries(fs::path(configs::OUTPUT_DIR) / uuid / configs::MIGRATION_AUDIT, paths);
    const fs::path log_file = fs::path(configs::LOG_DIR) / configs::MIGRATION_AUDIT_LOG_FILE_NAME;
    if (fs::exists(log_file)) paths.push_back(log_file.string());
    return paths;
}

}  // namespace vorn::migration_audit
