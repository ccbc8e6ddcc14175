// For every package or path the user wants kept, which reserved packages it needs,
// directly or through one another, and which destination packages stand in for the
// upgraded ones it requires: one relationship file per item.
#include <sys/stat.h>

#include <filesystem>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;
using pkg_kinship::PkgKinship;

namespace {

void make_relation_dir(const std::string& output_dir) {
    if (std::filesystem::exists(output_dir)) return;
    runtime::makedirs(output_dir, configs::DIR_MODE, false);
    // The umask may have narrowed the mode the directory was made with.
    if (::chmod(output_dir.c_str(), configs::DIR_MODE) != 0)
        runtime::raise_os_error(errno, output_dir);
}

}  // namespace

void PkgAudit::_analyse_reserved_relation() {
    LOG.info("analyse reserved pkg relation ...");
    NameSet user_packages;
    user_packages.update(reserve_packages);
    user_packages.update(business_packages);
    NameSet analyse_packages;
    for (const auto& name : check_result.src_reserve_pkg)
        if (user_packages.contains(name)) analyse_packages.add(name);
    analyse_packages.update(src_reserved_path);

    const std::string output_dir = runtime::path_join(output_path, "software_relation");
    for (const auto& item : analyse_packages) {
        PkgKinship relation_ship;
        relation_ship.add_package(item, true, true);
        // Breadth first, one pass per dependency level; a package is queued only while it
        // is not analysed, so a cycle among reserved packages ends the walk.
        std::vector<std::string> waiting_analysed{item};
        while (!waiting_analysed.empty()) {
            std::vector<std::string> waiting_analysed_back;
            for (const auto& name : waiting_analysed) {
                _collect_reserved_pkg(relation_ship, name, waiting_analysed_back);
                relation_ship.set_analysed(name);
            }
            waiting_analysed = std::move(waiting_analysed_back);
        }
        make_relation_dir(output_dir);
        relation_ship.write_relationship(output_dir, item);
    }
}

}  // namespace vorn::pkg_audit
