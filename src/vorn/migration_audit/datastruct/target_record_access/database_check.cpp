// Whether every repository gave the databases the audit reads. A repository whose index is
// a web page, names no primary database or names only forms that are not unpacked here
// would otherwise look like one that holds no package at all, and the plan would remove
// its packages. File lists are optional: without them packages merely own no files.
#include "vorn/migration_audit/datastruct/target_record_access/database_check.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/tree_search.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/sql_untrusted.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

using logs::LOG;

namespace {

// Why the tree below directory holds no "<kind>.sqlite", or "" when it holds one.
std::string missing_database(const std::string& directory, const std::string& kind) {
    if (!search_tree(directory, "*" + kind + ".sqlite").empty()) return {};
    const auto packed = search_tree(directory, "*" + kind + ".sqlite.*");
    if (!packed.empty()) return packed.front() + ": compression not supported";
    const auto index = search_tree(directory, "repomd.xml");
    if (!index.empty()) return "its index " + index.front() + " names no " + kind + " database";
    return "no " + kind + " database was found in " + directory;
}

}  // namespace

void require_databases(const DestDatabaseOperate& store) {
    // A local tree may have been copied from where its address map points: it stands for
    // its repositories as a whole.
    const bool fetched = store.output_dir != store.repo_sources;
    std::vector<std::pair<std::string, std::string>> trees;
    if (fetched) {
        trees.assign(store.dest_data.begin(), store.dest_data.end());
    } else {
        trees.emplace_back(store.output_dir, store.output_dir);
    }
    for (const auto& [source, directory] : trees) {
        const std::string repository = "destination repository " + runtime::mask_address(source);
        if (const std::string reason = missing_database(directory, "primary"); !reason.empty())
            throw BaseCustomException(repository + " gave no primary database: " + reason);
        // A fetch checked its databases as it unpacked them.
        if (!fetched) {
            for (const std::string kind : {"*primary.sqlite", "*filelists.sqlite"}) {
                for (const auto& path : search_tree(directory, kind))
                    refuse_unsafe_database(repository, path);
            }
        }
        // Its packages are still seen, only without their file lists.
        if (const std::string reason = missing_database(directory, "filelists"); !reason.empty())
            LOG.warning(repository + " gave no filelists database: " + reason +
                        "; its packages are checked without their file lists");
    }
}

void refuse_unsafe_database(const std::string& repository, const std::string& path) {
    if (const std::string fault = runtime::sql::untrusted_schema_fault(path); !fault.empty())
        throw BaseCustomException(repository + ": " + runtime::basename(path) +
                                  " is refused: " + fault);
}

}  // namespace vorn::target_record_access
