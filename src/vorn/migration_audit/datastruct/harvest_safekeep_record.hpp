#pragma once
// The memo maps of one package collector, so that each require, ELF file and library
// name is resolved at most once per collection run. An empty answer is an answer and is
// stored like any other. Users look entries up in the maps directly.
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::harvest_safekeep_record {

class HarvestSafekeepRecord {
  public:
    // Each add stores the value under the key, replacing an earlier one.
    void add_rpm_require_map_pkg_name(const std::string& require, std::string pkg_name);
    void add_so_name_map_pkg_name(const std::string& so_name, std::string pkg_name);
    void add_elf_map_so_require(const std::string& elf_path,
                                std::vector<std::string> needed_libraries);

    // A require as the package manager lists it -> the installed package satisfying it.
    std::unordered_map<std::string, std::string> rpm_require_pkg_name_map;
    // An ELF file's path -> the shared libraries it needs, in the order listed.
    std::unordered_map<std::string, std::vector<std::string>> elf_map_so_require;
    // A needed library's name alone (no run path) -> the installed package owning it.
    std::unordered_map<std::string, std::string> so_name_map_pkg_name;
};

}  // namespace vorn::harvest_safekeep_record
