#pragma once
// What one collection run gathered about one package: information fields, files,
// provides, requires with the installed packages that satisfy them, conflicts,
// shared-library and symbol needs, Python imports and module map, shell commands and the
// packages it requires and that require it.
//
// The record's field map is its JSON form. A record read back from a collection result
// carries exactly the members of its file: a missing member stays absent and an unknown
// one is kept and written again. Only a reader of the missing field fails, with an error
// naming the file, the package and the field, so that an archive lacking a field one
// check never reads still serves the others. The package audit keeps destination
// packages in the same record with other value shapes (lists of provide pairs and
// require triples, a metadata row as pkg_info), which is why every field is a JSON value
// that its users may replace through set_field.
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/migration_audit/datastruct/linkname_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record/text_index.hpp"
#include "vorn/runtime/field_map.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/ordered_map.hpp"

namespace vorn::pkg_harvest_record {

using linkname_record::LinknameRecord;
using runtime::Json;

// One Python module found below a "site-packages" directory: the installed package that
// owns it and the name of the directory above "site-packages".
struct PythonModule {
    PythonModule(Json rpm_name, Json python_version)
        : rpm_name(std::move(rpm_name)), python_version(std::move(python_version)) {}

    Json rpm_name;
    Json python_version;

    Json to_json() const;
};

class PkgHarvestRecord;
// Package identifier -> record, in the order the collector met the packages.
using PkgHarvestMap = runtime::OrderedMap<PkgHarvestRecord>;

class PkgHarvestRecord {
  public:
    explicit PkgHarvestRecord(const std::string& pkg_name);

    // Rebuilds the records of a collection result file, in file order. Errors of the
    // reader, and files that are not an object of record objects each with a "symbols"
    // array of objects and a "python_map" object of objects, reach the caller.
    static PkgHarvestMap load(const std::string& json_path);

    // The first package recorded for a require (or a library) stays.
    void add_rpm_requires(const std::string& require_name, const std::string& pkg_name);
    void add_so_requires(const std::string& lib_name, const std::string& pkg_name);
    // Replaces the information fields as a whole.
    void add_pkg_info(Json pkg_info);

    // List rule: each text stripped; empty texts and texts already listed are skipped;
    // the list keeps the order of first arrival. add_files also skips the package
    // manager's "(contains no files)" line.
    void add_binpkg_offers(const std::vector<std::string>& binpkg_offers);
    void add_rpm_conflicts(const std::vector<std::string>& rpm_conflicts);
    void add_files(const std::vector<std::string>& files);
    void add_python_import(const std::string& python_import);
    void add_python_import(const std::vector<std::string>& python_import);
    // A braced list of names is a list, never one text built from a character range.
    void add_python_import(std::initializer_list<std::string> python_import) {
        add_python_import(std::vector<std::string>(python_import));
    }
    void add_shell_command(const std::vector<std::string>& cmds);

    // The distinct non-empty packages named by rpm_requires and so_requires, replacing
    // require_pkg; no reader relies on their order.
    void collect_require_pkg();
    // Appended once; neither stripped nor tested for empty text.
    void add_provide_pkg(const std::string& pkg_name);
    // The last module recorded under a name wins. Note the argument order: the owning
    // package comes last here and first in PythonModule.
    void add_python_map(const std::string& module_name, Json python_version, Json python_rpm_name);
    // One entry per call; the same ELF file twice gives two entries.
    void add_symbols(Json elf_file, Json elf_symbol, Json require_so);

    // Fields as stored. A field the record lacks raises: for a record read from a file,
    // the BaseCustomException naming the file, the package and the field; otherwise
    // KeyError naming the field.
    const Json& src_pkg_name() const { return field("src_pkg_name"); }
    const Json& pkg_info() const { return field("pkg_info"); }
    const Json& rpm_requires() const { return field("rpm_requires"); }
    const Json& binpkg_offers() const { return field("binpkg_offers"); }
    const Json& rpm_conflicts() const { return field("rpm_conflicts"); }
    const Json& python_import() const { return field("python_import"); }
    // Module name -> {"rpm_name", "python_version"}.
    const Json& python_map() const { return field("python_map"); }
    const Json& so_requires() const { return field("so_requires"); }
    const Json& files() const { return field("files"); }
    const Json& core_paths() const { return field("core_paths"); }
    const Json& require_pkg() const { return field("require_pkg"); }
    const Json& provide_pkg() const { return field("provide_pkg"); }
    // Entries of the form {"elf_name", "elf_symbol", "require_so"}.
    const Json& symbols() const { return field("symbols"); }
    const Json& shell_command() const { return field("shell_command"); }
    const Json& rpm_recommends() const { return field("rpm_recommends"); }
    const Json& package_source() const { return field("package_source"); }

    bool has_field(const std::string& name) const { return fields_.has(name); }
    const Json& field(const std::string& name) const;
    // Replaces a field, or adds it after the others when it is new.
    void set_field(const std::string& name, Json value);
    // Makes a JSON object's members the record's whole field set, as load does.
    void replace_fields(Json object);
    // Direct access for in-place changes (the audit normalises version triples where
    // they are stored). The repeat test of the add operations forgets what it knew of the
    // field at this call, so make the changes before the next add to the same field.
    Json& mutable_field(const std::string& name);

    // The record's JSON object: its fields, in order.
    const Json& to_json() const { return fields_.json(); }

  private:
    static constexpr std::array<std::string_view, 8> kIndexedFields = {
        "rpm_requires",  "so_requires", "binpkg_offers", "rpm_conflicts",
        "python_import", "files",       "shell_command", "provide_pkg"};

    TextIndex* index_of(std::string_view name);
    Json& slot(const std::string& name);
    [[noreturn]] void raise_missing(const std::string& name) const;
    void add_listed(const std::string& name, const std::vector<std::string>& texts,
                    bool skip_no_files = false);
    void add_first_value(const std::string& name, const std::string& key, const std::string& value);
    void rebuild_symbols();
    void rebuild_python_map();

    runtime::FieldMap fields_;
    std::array<TextIndex, kIndexedFields.size()> indexes_;
    // The identifier the record was made with, and the file it was read from (shared by
    // all records of that file; none for a record collected here). Both name a missing field.
    std::string name_;
    std::shared_ptr<const std::string> source_;
};

// The collection result file's object: package identifier -> record object.
Json to_json(const PkgHarvestMap& records);

}  // namespace vorn::pkg_harvest_record
