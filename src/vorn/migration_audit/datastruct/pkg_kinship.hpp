#pragma once
// The dependency graph of one package and its file form, the relationship file: for
// every package of the graph whether the graph started from it, whether its requires
// were worked through, whether it was found incompatible, and what it depends on.
#include <initializer_list>
#include <string>
#include <vector>

#include "vorn/runtime/field_map.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/ordered_map.hpp"

namespace vorn::pkg_kinship {

using runtime::Json;

// One package of a graph. Its field map is its JSON form: a record read back carries
// exactly the members of its file object, and a field first set afterwards follows them.
class SoftwareRelationData {
  public:
    explicit SoftwareRelationData(const std::string& package_name, bool is_input = false);

    // Appends each name not yet listed, in order; one text is one name.
    void add_dep_package(const std::string& dep_package);
    void add_dep_package(const std::vector<std::string>& dep_packages);
    void add_dep_package(std::initializer_list<std::string> dep_packages) {
        add_dep_package(std::vector<std::string>(dep_packages));
    }

    // Fields as stored; each raises KeyError when a loaded record lacks it.
    const Json& package_name() const { return fields_.get("package_name"); }
    bool is_input() const { return fields_.get("is_input").get<bool>(); }
    bool is_analysed() const { return fields_.get("is_analysed").get<bool>(); }
    bool is_uncompatible() const { return fields_.get("is_uncompatible").get<bool>(); }
    const Json& dep_package() const { return fields_.get("dep_package"); }

    void set_is_input(bool value) { fields_.set("is_input", value); }
    void set_is_analysed(bool value) { fields_.set("is_analysed", value); }
    void set_is_uncompatible(bool value) { fields_.set("is_uncompatible", value); }

    bool has_field(const std::string& name) const { return fields_.has(name); }
    const Json& field(const std::string& name) const { return fields_.get(name); }
    void replace_fields(Json object) { fields_.replace_all(std::move(object)); }

    const Json& to_json() const { return fields_.json(); }

  private:
    runtime::FieldMap fields_;
};

// Package name -> its record, in the order the packages were added (or read).
using RelationshipMap = runtime::OrderedMap<SoftwareRelationData>;

class PkgKinship {
  public:
    // Adds the package unless the graph has it (an existing record keeps its flags and
    // place); returns the record's is_analysed.
    bool add_package(const std::string& package_name, bool is_input = false,
                     bool is_analysed = false);
    // Records what a package of the graph depends on; a package not in the graph is ignored.
    void add_dep_for_pkg(const std::string& pkg_name, const std::string& dep_package);
    void add_dep_for_pkg(const std::string& pkg_name, const std::vector<std::string>& dep_packages);
    void add_dep_for_pkg(const std::string& pkg_name,
                         std::initializer_list<std::string> dep_packages) {
        add_dep_for_pkg(pkg_name, std::vector<std::string>(dep_packages));
    }
    // True for a package not in the graph, so that a caller never queues it.
    bool is_pkg_analysed(const std::string& pkg_name) const;
    void set_analysed(const std::string& pkg_name);

    // Writes the whole graph to <output_dir>/<pkg_name with "/" as "#">.json; the
    // directory must exist. Errors of the writer reach the caller.
    void write_relationship(const std::string& output_dir, const std::string& pkg_name) const;

    // The records of a relationship file, in file order; reader errors and members that
    // are no JSON object reach the caller.
    static RelationshipMap load(const std::string& json_path);

    RelationshipMap relationship;
};

// The relationship file's object: package name -> record object.
Json to_json(const RelationshipMap& relationship);

// "a/b" -> "a#b.json"; a name too long for the file system is shortened (and the
// shortening logged), see utils::writable_file_name.
std::string relationship_file_name(const std::string& pkg_name);

}  // namespace vorn::pkg_kinship
