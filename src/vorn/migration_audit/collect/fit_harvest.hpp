#pragma once
// The compatibility collection: for the installed packages, files and directories that
// the user lists, their files, requires with their providers, the shared libraries their
// ELF files need with the owning packages, the undefined dynamic symbols of each 64-bit
// ELF file, the commands their shell scripts call and the imports and module map of their
// Python files; written as a collection archive of kind "compact-collect".
#include <string>
#include <vector>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"

namespace vorn::fit_harvest {

class CompactCollect : public pkg_harvest::PkgHarvest {
  public:
    // softwares: package names and paths separated by ","; read by collect() only.
    explicit CompactCollect(std::string softwares);

    void collect() override;

    // The undefined dynamic symbols of one ELF file, in nm's order, repeats kept.
    static std::vector<std::string> _get_elf_symbol(const std::string& elf_file);
    void _get_shell_command();
    void _get_symbols();
    void _check_validate_and_get_files();

    const std::string softwares;
};

}  // namespace vorn::fit_harvest
