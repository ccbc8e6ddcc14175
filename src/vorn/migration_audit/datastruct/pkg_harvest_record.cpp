/*
 * Builds, loads and edits per-package collection records whose fields are JSON values held in an
 * ordered FieldMap. The constructor seeds each known field with an empty value. load instead takes
 * a file's members as they stand, then rebuilds symbols and python_map through the same add
 * operations that a live collection uses. Eight list and map fields have a TextIndex, so repeat
 * tests need not scan the field. set_field, mutable_field and replace_fields drop the matching
 * indexes. A missing field raises through raise_missing, which names the file when the record came
 * from one.
 */
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest_record {

namespace {
// add_files drops any line that contains this text, not only an exact match.
constexpr std::string_view kNoFilesLine = "(contains no files)";

// Returns a copy of the member when it is present, otherwise the fallback, so an entry that lacks
// a member still rebuilds.
Json member_or(const Json& object, const char* name, Json fallback) {
    const auto it = object.find(name);
    return it == object.end() ? std::move(fallback) : *it;
}
}  // namespace

Json PythonModule::to_json() const {
    Json json = Json::object();
    json["rpm_name"] = rpm_name;
    json["python_version"] = python_version;
    return json;
}

// Fields are set in this order, which is the order to_json writes them for a freshly collected
// record.
PkgHarvestRecord::PkgHarvestRecord(const std::string& pkg_name) : name_(pkg_name) {
    fields_.set("src_pkg_name", pkg_name);
    fields_.set("pkg_info", Json::object());
    fields_.set("rpm_requires", Json::object());
    fields_.set("binpkg_offers", Json::array());
    fields_.set("rpm_conflicts", Json::array());
    fields_.set("python_import", Json::array());
    fields_.set("python_map", Json::object());
    fields_.set("so_requires", Json::object());
    fields_.set("files", Json::array());
    fields_.set("core_paths", Json::array());
    fields_.set("require_pkg", Json::array());
    fields_.set("provide_pkg", Json::array());
    fields_.set("symbols", Json::array());
    fields_.set("shell_command", Json::array());
    fields_.set("rpm_recommends", Json::array());
    fields_.set("package_source", "");
}

PkgHarvestMap PkgHarvestRecord::load(const std::string& json_path) {
    // One shared copy of the path serves every record of the file in error messages.
    const auto source = std::make_shared<const std::string>(json_path);
    return runtime::records_from_json<PkgHarvestRecord>(utils::load_json_file(json_path), json_path,
                                                        [&](PkgHarvestRecord& record) {
                                                            // source_ is set before the rebuilds so that a
                                                            // record lacking symbols or python_map raises the
                                                            // error that names the file.
                                                            record.source_ = source;
                                                            record.rebuild_symbols();
                                                            record.rebuild_python_map();
                                                        });
}

const Json& PkgHarvestRecord::field(const std::string& name) const {
    if (const Json* value = fields_.find(name)) return *value;
    // raise_missing is [[noreturn]], so no value needs returning here.
    raise_missing(name);
}

Json& PkgHarvestRecord::slot(const std::string& name) {
    if (Json* value = fields_.find(name)) return *value;
    raise_missing(name);
}

void PkgHarvestRecord::raise_missing(const std::string& name) const {
    // A record read from a file reports through raise_missing_member, naming the file, the package
    // and the field; a collected record ends in a KeyError naming the field.
    if (source_) utils::raise_missing_member(*source_, name, "the record of " + name_);
    throw runtime::KeyError(name);
}

void PkgHarvestRecord::replace_fields(Json object) {
    fields_.replace_all(std::move(object));
    // The new members may differ at any position, so all eight indexes start over.
    for (TextIndex& index : indexes_) index.reset();
}

// Loaded symbol entries become records again, so that an entry lacking a member reads
// as an empty name or empty list, the same as after a live collection.
void PkgHarvestRecord::rebuild_symbols() {
    // The stored value is moved out and the field reset to an empty array, so add_symbols
    // re-appends the entries in their original order.
    Json stored = std::move(slot("symbols"));
    if (!stored.is_array())
        throw runtime::TypeError("symbols must be a JSON array, not " +
                                 std::string(stored.type_name()));
    fields_.set("symbols", Json::array());
    for (const Json& entry : stored) {
        if (!entry.is_object()) throw runtime::TypeError("a symbols entry must be a JSON object");
        // Missing members default to an empty name and empty lists.
        add_symbols(member_or(entry, "elf_name", ""), member_or(entry, "elf_symbol", Json::array()),
                    member_or(entry, "require_so", Json::array()));
    }
}

void PkgHarvestRecord::rebuild_python_map() {
    Json stored = std::move(slot("python_map"));
    if (!stored.is_object()) {
        throw runtime::TypeError("python_map must be a JSON object, not " +
                                 std::string(stored.type_name()));
    }
    fields_.set("python_map", Json::object());
    for (const auto& [module_name, module] : stored.items()) {
        if (!module.is_object())
            throw runtime::TypeError("a python_map entry must be a JSON object");
        // Missing members read as empty text; note that the version comes before the rpm_name
        // here.
        add_python_map(module_name, member_or(module, "python_version", ""),
                       member_or(module, "rpm_name", ""));
    }
}

TextIndex* PkgHarvestRecord::index_of(std::string_view name) {
    const auto it = std::find(kIndexedFields.begin(), kIndexedFields.end(), name);
    // The position in kIndexedFields selects the index; fields outside that list, such as pkg_info
    // or symbols, get nullptr.
    return it == kIndexedFields.end() ? nullptr : &indexes_[it - kIndexedFields.begin()];
}

void PkgHarvestRecord::set_field(const std::string& name, Json value) {
    fields_.set(name, std::move(value));
    // The index holds the old value's positions, so it must be dropped.
    if (TextIndex* index = index_of(name)) index->reset();
}

Json& PkgHarvestRecord::mutable_field(const std::string& name) {
    Json& value = slot(name);
    // The index is reset before the field is handed out, so the next contains re-indexes from
    // position 0 and sees whatever the caller changed before then.
    if (TextIndex* index = index_of(name)) index->reset();
    return value;
}

void PkgHarvestRecord::add_first_value(const std::string& name, const std::string& key,
                                       const std::string& value) {
    Json& map = slot(name);
    // Precondition: name is an indexed field (rpm_requires or so_requires). For a key already
    // present, the first package recorded stays, e.g. libfoo.so from pkgA and then from pkgB keeps
    // pkgA.
    if (index_of(name)->contains(map, key)) return;
    // The key is known to be new: append it rather than let the object search its keys.
    map.get_ref<Json::object_t&>().emplace_back(key, value);
}

void PkgHarvestRecord::add_rpm_requires(const std::string& require_name,
                                        const std::string& pkg_name) {
    add_first_value("rpm_requires", require_name, pkg_name);
}

void PkgHarvestRecord::add_so_requires(const std::string& lib_name, const std::string& pkg_name) {
    add_first_value("so_requires", lib_name, pkg_name);
}

void PkgHarvestRecord::add_pkg_info(Json pkg_info) {
    fields_.set("pkg_info", std::move(pkg_info));
}

void PkgHarvestRecord::add_listed(const std::string& name, const std::vector<std::string>& texts,
                                  bool skip_no_files) {
    Json& list = slot(name);
    // Dereferenced unchecked, so name must be one of kIndexedFields.
    TextIndex& index = *index_of(name);
    for (const std::string& text : texts) {
        std::string stripped = runtime::strip(text);
        if (stripped.empty()) continue;
        // Example: a line "(contains no files) " strips to text that contains the marker and is
        // skipped.
        if (skip_no_files && stripped.find(kNoFilesLine) != std::string::npos) continue;
        // The test uses the stripped text, so " a" and "a" count as one.
        if (index.contains(list, stripped)) continue;
        // The next contains call catches the index up to this appended element.
        list.push_back(std::move(stripped));
    }
}

void PkgHarvestRecord::add_binpkg_offers(const std::vector<std::string>& binpkg_offers) {
    add_listed("binpkg_offers", binpkg_offers);
}

void PkgHarvestRecord::add_rpm_conflicts(const std::vector<std::string>& rpm_conflicts) {
    add_listed("rpm_conflicts", rpm_conflicts);
}

void PkgHarvestRecord::add_files(const std::vector<std::string>& files) {
    add_listed("files", files, true);
}

void PkgHarvestRecord::add_python_import(const std::string& python_import) {
    add_listed("python_import", {python_import});
}

void PkgHarvestRecord::add_python_import(const std::vector<std::string>& python_import) {
    add_listed("python_import", python_import);
}

void PkgHarvestRecord::add_shell_command(const std::vector<std::string>& cmds) {
    add_listed("shell_command", cmds);
}

void PkgHarvestRecord::collect_require_pkg() {
    Json require_pkg = Json::array();
    std::unordered_set<std::string> seen;
    for (const char* map_name : {"rpm_requires", "so_requires"}) {
        // Iterating a JSON object visits its values, the satisfying packages, in stored order.
        for (const Json& pkg : slot(map_name)) {
            if (pkg.is_null() || (pkg.is_string() && pkg.get_ref<const std::string&>().empty()))
                continue;
            // Text values are deduplicated through the hash set; any other value shape falls back
            // to a linear search of the result so far.
            const bool is_new = pkg.is_string() ? seen.insert(pkg.get<std::string>()).second
                                                : std::find(require_pkg.begin(), require_pkg.end(),
                                                            pkg) == require_pkg.end();
            if (is_new) require_pkg.push_back(pkg);
        }
    }
    // The old list is replaced whole, so repeated calls do not accumulate entries.
    set_field("require_pkg", std::move(require_pkg));
}

void PkgHarvestRecord::add_provide_pkg(const std::string& pkg_name) {
    Json& list = slot("provide_pkg");
    if (!index_of("provide_pkg")->contains(list, pkg_name)) list.push_back(pkg_name);
}

void PkgHarvestRecord::add_python_map(const std::string& module_name, Json python_version,
                                      Json python_rpm_name) {
    // python_map has no index; operator[] finds or inserts the module key itself.
    slot("python_map")[module_name] =
        PythonModule(std::move(python_rpm_name), std::move(python_version)).to_json();
}

void PkgHarvestRecord::add_symbols(Json elf_file, Json elf_symbol, Json require_so) {
    LinknameRecord symbol;
    symbol.add_symbol(std::move(elf_file), std::move(elf_symbol), std::move(require_so));
    // symbols has no index, so entries are appended without a repeat test.
    slot("symbols").push_back(symbol.to_json());
}

Json to_json(const PkgHarvestMap& records) {
    return runtime::records_to_json(records);
}

}  // namespace vorn::pkg_harvest_record
