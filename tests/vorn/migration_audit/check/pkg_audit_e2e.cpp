/*
 * Helpers for the end-to-end audit test. They find the sample world the build made and collect its
 * source packages by pointing rpm at the world's own database through a temporary HOME. They also
 * install the world's knowledge base. read_results walks the result folder and the debug folder
 * with read_tree, which runs every file through mask, so the map holds only text that is stable
 * from run to run. compare_with_golden then either rewrites the golden folder from that map or
 * lists the file names that are missing, differ or are unexpected.
 */
#include "pkg_audit_e2e.hpp"

#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"
#include "vorn/migration_audit/tool/configs.hpp"

namespace vorn::pkg_audit_test {

namespace fs = std::filesystem;

namespace {

// The job id is replaced first, then the four patterns. The search resumes at at + to.size(), so
// replaced text is never scanned again: with job id "abc", "abc-abc" becomes "<job_id>-<job_id>".
// The empty check matters because find("") matches at every position and would never reach npos.
std::string mask(std::string text, const pkg_audit::PkgAudit& audit) {
    const auto replace_all = [&text](const std::string& from, const std::string& to) {
        if (from.empty()) return;
        for (auto at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all(audit.job_id, "<job_id>");
    // The static regexes are compiled once per test program, not once per file.
    static const std::regex port(R"(127\.0\.0\.1:[0-9]+)");
    // The number is turned into a quoted string, so "runtime": 0.42 becomes "runtime":
    // "<seconds>".
    static const std::regex runtime_seconds(R"("runtime": [0-9.eE+-]+)");
    static const std::regex generate_time(R"("generate_time": "[0-9]*")");
    // Each fetch puts the metadata in a folder of a new uuid.
    static const std::regex fetched(R"(/source/[0-9a-f-]{36}/)");
    text = std::regex_replace(text, port, "127.0.0.1:<port>");
    text = std::regex_replace(text, runtime_seconds, "\"runtime\": \"<seconds>\"");
    text = std::regex_replace(text, generate_time, "\"generate_time\": \"<time>\"");
    // A uuid folder is 36 hex digits and dashes, which is what the {36} in the pattern demands.
    text = std::regex_replace(text, fetched, "/source/<uuid>/");
    return text;
}

void read_tree(const fs::path& root, const std::string& label, const pkg_audit::PkgAudit& audit,
               ResultFiles& files) {
    // A folder the audit never wrote adds no files and is not an error.
    if (!fs::exists(root)) return;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        // Only the top-level dest_data folder is skipped. disable_recursion_pending keeps the
        // iterator from descending into it, so none of its files are read.
        if (relative.begin()->string() == "dest_data") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        // File names keep to plain characters: the job id becomes JOB_ID there.
        std::string name = label + "/" + relative.string();
        // Only the first occurrence of the job id in the path is renamed. The file contents are
        // masked separately by mask.
        if (const auto at = name.find(audit.job_id);
            !audit.job_id.empty() && at != std::string::npos)
            name.replace(at, audit.job_id.size(), "JOB_ID");
        // Keys carry the label as a prefix, so files from the two folders cannot collide, e.g.
        // "migration-audit/upgrade-JOB_ID.json".
        files[name] = mask(testkit::read_file(it->path()), audit);
    }
}

}  // namespace

fs::path sample_world() {
    const char* binary = std::getenv("VORN_BINARY_DIR");
    // The test cannot run without the build directory, so a missing variable is an exception, not
    // a skip.
    if (!binary) throw std::runtime_error("VORN_BINARY_DIR is not set");
    const fs::path world = fs::path(binary) / "sample-world";
    if (!fs::exists(world / "world.json"))
        throw std::runtime_error("the build made no sample world in " + world.string());
    return world;
}

Collection collect_world(const fs::path& world) {
    return collect_rpmdb(world / "src-rpmdb");
}

Collection collect_rpmdb(const fs::path& dbpath) {
    testkit::TempDir home;
    // %_dbpath makes rpm read the given database instead of the system one, for as long as HOME
    // points at this temporary folder.
    testkit::write_file(home / ".rpmmacros", "%_dbpath " + dbpath.string() + "\n");
    testkit::ScopedEnv scoped_home("HOME", home.str());
    const fs::path cwd = fs::current_path();
    migration_audit_harvest::MigrationAuditHarvest collector;
    collector.collect();
    // The collector leaves the process in its collect folder.
    fs::current_path(cwd);
    Collection collection{collector.get_harvest_rootinfo(), collector.get_pkg_harvest_result()};
    // The source system is the world's CentOS, whatever machine runs the test.
    collection.base_info.add_os_name("centos7.9");
    collection.base_info.add_arch("x86_64");
    return collection;
}

void install_knowledge_base(const fs::path& world) {
    if (!testkit::in_sandbox())
        throw std::runtime_error("the knowledge base is installed only inside tests/sandbox");
    // The old database folder is removed first, so files from an earlier knowledge base cannot
    // survive beside the copied ones.
    fs::remove_all(configs::DATABASE_PATH);
    fs::create_directories(configs::DATABASE_PATH);
    fs::copy(world / "kb", configs::DATABASE_PATH, fs::copy_options::recursive);
}

ResultFiles read_results(const pkg_audit::PkgAudit& audit) {
    ResultFiles files;
    read_tree(audit.output_path, "migration-audit", audit, files);
    read_tree(audit.output_debug_path, "migration-audit-debug", audit, files);
    return files;
}

std::string compare_with_golden(const ResultFiles& files, const fs::path& golden) {
    // In update mode the whole golden folder is deleted before writing. Files the audit no longer
    // produces then disappear too, and the empty result lets the test pass.
    if (std::getenv("VORN_UPDATE_GOLDEN")) {
        fs::remove_all(golden);
        for (const auto& [name, content] : files) {
            fs::create_directories((golden / name).parent_path());
            testkit::write_file(golden / name, content);
        }
        return "";
    }
    // ResultFiles is a std::map, so each kind of difference is reported in name order.
    std::string differences;
    ResultFiles expected;
    if (fs::exists(golden)) {
        for (const auto& entry : fs::recursive_directory_iterator(golden))
            if (entry.is_regular_file())
                expected[fs::relative(entry.path(), golden).string()] =
                    testkit::read_file(entry.path());
    }
    for (const auto& [name, content] : expected) {
        const auto found = files.find(name);
        if (found == files.end()) {
            differences += "missing: " + name + "\n";
        } else if (found->second != content) {
            differences += "differs: " + name + "\n";
        }
    }
    // The second pass catches files the audit wrote that the golden folder lacks. The first pass
    // only catches missing and changed ones.
    for (const auto& [name, content] : files)
        if (!expected.contains(name)) differences += "unexpected: " + name + "\n";
    return differences;
}

}  // namespace vorn::pkg_audit_test
