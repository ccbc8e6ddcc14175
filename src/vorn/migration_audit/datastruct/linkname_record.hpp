#pragma once
// The symbol needs of one ELF file of a collected package: its path, its undefined
// dynamic symbols and the shared libraries it needs.
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::linkname_record {

using runtime::Json;

// A dynamic symbol without its version: "__assert_fail@GLIBC_2.2.5" (as nm of binutils
// 2.37 and later prints it) and "f@@V1" are "__assert_fail" and "f"; a bare name stays.
std::string bare_symbol_name(const std::string& symbol);

class LinknameRecord {
  public:
    // All three fields start null: a record is only meaningful once add_symbol ran.
    LinknameRecord() = default;

    void add_symbol(Json elf_file, Json elf_symbol, Json require_so);

    const Json& elf_name() const { return elf_name_; }
    const Json& elf_symbol() const { return elf_symbol_; }
    const Json& require_so() const { return require_so_; }

    // {"elf_name": ..., "elf_symbol": [...], "require_so": [...]}
    Json to_json() const;

  private:
    Json elf_name_;
    Json elf_symbol_;
    Json require_so_;
};

}  // namespace vorn::linkname_record
