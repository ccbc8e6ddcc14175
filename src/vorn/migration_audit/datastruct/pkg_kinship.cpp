/*
 * Builds one package's dependency graph and stores it as JSON. PkgKinship holds an ordered map
 * from package name to SoftwareRelationData, and each record wraps a field map that is also its
 * JSON object. Callers add packages with add_package, record dependencies with add_dep_for_pkg,
 * mark a package done with set_analysed, and ask is_pkg_analysed before queueing one.
 * write_relationship turns the whole map into one file, and load reads such a file back in file
 * order.
 */
#include "vorn/migration_audit/datastruct/pkg_kinship.hpp"

#include <algorithm>
#include <utility>

#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_kinship {

// The order of these set calls becomes the member order of a new record's JSON object. Fields
// without an accessor, such as is_norvane, are still written.
SoftwareRelationData::SoftwareRelationData(const std::string& package_name, bool is_input) {
    fields_.set("package_name", package_name);
    fields_.set("is_analyse_failed", false);
    fields_.set("is_input", is_input);
    fields_.set("is_uncompatible", false);
    fields_.set("is_analysed", false);
    fields_.set("is_norvane", false);
    fields_.set("target_package", Json::array());
    fields_.set("dep_package", Json::array());
}

// Each Json element is compared with the text, so adding "a", "b", "a" leaves ["a", "b"].
void SoftwareRelationData::add_dep_package(const std::string& dep_package) {
    Json& listed = fields_.get("dep_package");
    // A package's direct dependencies are few, so a scan is cheap enough.
    if (std::find(listed.begin(), listed.end(), dep_package) == listed.end())
        listed.push_back(dep_package);
}

void SoftwareRelationData::add_dep_package(const std::vector<std::string>& dep_packages) {
    for (const std::string& dep_package : dep_packages) add_dep_package(dep_package);
}

// An existing record wins over the arguments. For example, add_package("x", false, true) on an
// unanalysed x changes nothing and returns false. A new record's flag is read back from the stored
// copy that insert_or_assign returns.
bool PkgKinship::add_package(const std::string& package_name, bool is_input, bool is_analysed) {
    if (const SoftwareRelationData* existing = relationship.find(package_name))
        return existing->is_analysed();
    SoftwareRelationData record(package_name, is_input);
    record.set_is_analysed(is_analysed);
    return relationship.insert_or_assign(package_name, std::move(record)).is_analysed();
}

// A package not yet added drops its dependencies with no error, so add_package must come first.
void PkgKinship::add_dep_for_pkg(const std::string& pkg_name, const std::string& dep_package) {
    if (SoftwareRelationData* record = relationship.find(pkg_name))
        record->add_dep_package(dep_package);
}

void PkgKinship::add_dep_for_pkg(const std::string& pkg_name,
                                 const std::vector<std::string>& dep_packages) {
    if (SoftwareRelationData* record = relationship.find(pkg_name))
        record->add_dep_package(dep_packages);
}

bool PkgKinship::is_pkg_analysed(const std::string& pkg_name) const {
    const SoftwareRelationData* record = relationship.find(pkg_name);
    return record == nullptr || record->is_analysed();
}

void PkgKinship::set_analysed(const std::string& pkg_name) {
    if (SoftwareRelationData* record = relationship.find(pkg_name)) record->set_is_analysed(true);
}

// "a/b" becomes stem "a#b". The name counts as shortened only when writable_file_name returns
// anything other than "a#b.json".
std::string relationship_file_name(const std::string& pkg_name) {
    // Paths given as packages hold "/", which must not reach the file system as one.
    const std::string stem = runtime::replace_all(pkg_name, "/", "#");
    std::string file_name = utils::writable_file_name(stem, ".json");
    if (file_name != stem + ".json") {
        logs::LOG.warning("%s is too long for a file name, its results go to %s", pkg_name,
                          file_name);
    }
    return file_name;
}

// The file holds every record of the graph. pkg_name only picks the file's name.
void PkgKinship::write_relationship(const std::string& output_dir,
                                    const std::string& pkg_name) const {
    const std::string path = runtime::path_join(output_dir, relationship_file_name(pkg_name));
    utils::save_data_to_json_file(path, to_json(relationship));
    logs::LOG.info("Relationship for %s are saved: %s", pkg_name, path);
}

// The callback does nothing, so each record is kept exactly as read.
RelationshipMap PkgKinship::load(const std::string& json_path) {
    return runtime::records_from_json<SoftwareRelationData>(
        utils::load_json_file(json_path), json_path, [](SoftwareRelationData&) {});
}

Json to_json(const RelationshipMap& relationship) {
    return runtime::records_to_json(relationship);
}

}  // namespace vorn::pkg_kinship
