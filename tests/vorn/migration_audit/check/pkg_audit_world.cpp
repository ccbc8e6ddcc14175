/*
 * Builds fixtures for package audit tests. make_dest_repo turns RPM specs into a createrepo_c
 * repository whose sqlite databases are left decompressed, and primary_db finds the primary
 * database in such a repository. source_records turns SourcePackage descriptions into harvest
 * records keyed by each package's full name.
 */
#include "pkg_audit_world.hpp"

#include <stdexcept>

namespace vorn::pkg_audit_test {

namespace fs = std::filesystem;

fs::path make_dest_repo(const fs::path& dir, const std::vector<testkit::RpmSpec>& specs) {
    fs::create_directories(dir);
    const auto rpms = testkit::build_rpms(dir / "build", specs);
    fs::create_directories(dir / "Packages");
    for (const auto& rpm : rpms)
        fs::copy_file(rpm, dir / "Packages" / rpm.filename(), fs::copy_options::overwrite_existing);
    // The build folder goes before indexing, so createrepo_c, run over the whole folder, finds
    // each package only once, in Packages.
    fs::remove_all(dir / "build");
    // The databases are written gz-compressed and then gunzipped, which leaves the plain
    // *primary.sqlite that primary_db matches by suffix.
    testkit::shell("cd '" + dir.string() + "' && createrepo_c -q --compress-type=gz . && " +
                   "for f in repodata/*.sqlite.gz; do gunzip -f \"$f\"; done");
    return dir;
}

fs::path primary_db(const fs::path& repo) {
    for (const auto& entry : fs::directory_iterator(repo / "repodata"))
        if (entry.path().filename().string().ends_with("primary.sqlite")) return entry.path();
    // Reached when no file name ends in primary.sqlite, for example a folder not made by
    // make_dest_repo.
    throw std::runtime_error("no primary database in " + repo.string());
}

pkg_harvest_record::PkgHarvestMap source_records(const std::vector<SourcePackage>& packages) {
    pkg_harvest_record::PkgHarvestMap records;
    for (const auto& package : packages) {
        const std::string name = package.full_name();
        pkg_harvest_record::PkgHarvestRecord record(name);
        runtime::Json info = {{"Name", package.name},
                              {"Version", package.version},
                              {"Release", package.release},
                              {"Architecture", package.arch}};
        // A package without an epoch gets no Epoch key at all, not an empty one.
        if (!package.epoch.empty()) info["Epoch"] = package.epoch;
        record.add_pkg_info(info);
        record.add_files(package.files);
        record.add_binpkg_offers(package.provides);
        for (const auto& [require, provider] : package.requires_)
            record.add_rpm_requires(require, provider);
        // Called only after every require of the package has been added.
        record.collect_require_pkg();
        // Two packages with the same full name leave only the record of the later one.
        records.insert_or_assign(name, std::move(record));
    }
    return records;
}

}  // namespace vorn::pkg_audit_test
