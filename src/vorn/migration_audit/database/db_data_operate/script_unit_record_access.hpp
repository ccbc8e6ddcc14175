#pragma once
// Which package of one distribution delivers a Python module: a package that declares the
// module as a capability, else the one with the most directories under
// "site-packages/<module>".
#include <string>

namespace vorn::script_unit_record_access {

class PythonModuleDataOp {
  public:
    // The package file name (ending in ".rpm"), or "" when no package delivers the module.
    // The filelists database is read only when no capability names the module.
    static std::string find_software_by_python_module(const std::string& module,
                                                      const std::string& primary_db_path,
                                                      const std::string& filelists_db_path);
};

}  // namespace vorn::script_unit_record_access
