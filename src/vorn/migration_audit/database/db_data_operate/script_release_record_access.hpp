#pragma once
// Which package of one distribution provides the Python runtime of a language version: the
// one whose "python(abi)" capability carries that version.
#include <string>

namespace vorn::script_release_record_access {

class PythonVersionDataOp {
  public:
    // The package file name (ending in ".rpm"), or "" when no package provides
    // "python(abi)" at exactly that version (compared as whole text).
    static std::string find_software_by_python_version(const std::string& python_version,
                                                       const std::string& primary_db_path);
};

}  // namespace vorn::script_release_record_access
