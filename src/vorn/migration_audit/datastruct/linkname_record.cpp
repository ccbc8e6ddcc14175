/*
 * Strips symbol versions and keeps one ELF file's symbol needs, which to_json turns into the
 * three-member object that package records store.
 */
#include "vorn/migration_audit/datastruct/linkname_record.hpp"

#include <utility>

namespace vorn::linkname_record {

std::string bare_symbol_name(const std::string& symbol) {
    // With no '@', find gives npos and substr keeps the whole name.
    return symbol.substr(0, symbol.find('@'));
}

void LinknameRecord::add_symbol(Json elf_file, Json elf_symbol, Json require_so) {
    elf_name_ = std::move(elf_file);
    elf_symbol_ = std::move(elf_symbol);
    require_so_ = std::move(require_so);
}

Json LinknameRecord::to_json() const {
    Json json = Json::object();
    json["elf_name"] = elf_name_;
    json["elf_symbol"] = elf_symbol_;
    json["require_so"] = require_so_;
    return json;
}

}  // namespace vorn::linkname_record
