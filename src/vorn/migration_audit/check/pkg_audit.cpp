// The audit object: its options, output paths and the empty state its steps fill.
#include "vorn/migration_audit/check/pkg_audit.hpp"

#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

namespace {

// A function-local static is built once on first use, which lets src_collect_results hand out a
// reference even when no source records were given.
const PkgHarvestMap& no_records() {
    static const PkgHarvestMap empty;
    return empty;
}

}  // namespace

CandidateEntry CandidateEntry::hit(std::string src_pkg_name, std::string dest_pkg_name,
                                   std::int64_t pkg_key, std::string db_path) {
    // The text order [source, destination, database] is what the accessors read at indexes 0, 1
    // and 2.
    return {{std::move(src_pkg_name), std::move(dest_pkg_name), std::move(db_path)}, pkg_key};
}

CandidateEntry CandidateEntry::low_version(std::string dest_pkg_name) {
    // This entry has only two texts, so db_path() on it throws from at(), and its pkg_key stays 0.
    return {{PkgAudit::LOW_VERSION, std::move(dest_pkg_name)}, 0};
}

CandidateEntry CandidateEntry::not_found() {
    return {{PkgAudit::NOT_FOUND}, 0};
}

// Tests for an exact, whole-text match against every element, which is how the LOW_VERSION and
// NOT_FOUND markers are recognised.
bool CandidateEntry::contains(const std::string& word) const {
    return std::find(texts.begin(), texts.end(), word) != texts.end();
}

// Members are initialised in declaration order: src_base_info, then job_id, then both output
// paths. Each initialiser therefore reads a member that is already set.
PkgAudit::PkgAudit(PkgAuditOptions options)
    : repo_sources(std::move(options.repo_sources)),
      src_base_info(options.src_base_info),
      job_id(src_base_info ? src_base_info->uuid() : ""),
      output_path(runtime::path_join(configs::OUTPUT_DIR, configs::MIGRATION_AUDIT, job_id)),
      output_debug_path(
          runtime::path_join(configs::OUTPUT_DIR, configs::MIGRATION_AUDIT_DEBUG, job_id)),
      src_collect_results_(options.src_collect_results),
      target_os_name(std::move(options.target_os_name)) {
    // The reserve list is read before the business list, so its warnings come first.
    reserve_packages = _process_input_software_names(options.reserve_packages);
    business_packages = _process_input_software_names(options.business_packages);
    // Candidates of the requested architecture and of noarch are both accepted.
    arch = {options.arch, "noarch"};
}

const PkgHarvestMap& PkgAudit::src_collect_results() const {
    return src_collect_results_ ? *src_collect_results_ : no_records();
}

}  // namespace vorn::pkg_audit
