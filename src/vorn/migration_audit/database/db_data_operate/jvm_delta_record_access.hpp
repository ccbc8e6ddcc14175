#pragma once
// The jar files that one package ships in both the source and the destination
// distribution, and the method-level changes that the knowledge base records for a jar.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/pathindex_pathentry.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::jvm_delta_record_access {

using pathindex_pathentry::PathindexPathentry;

class JavaDiffDataOp {
  public:
    // Bare names of the ".jar" plain files below "/usr/share/java" that both packages
    // (named by their exact location_href) ship. db_parameter needs "src_primary_db_path",
    // "target_primary_db_path", "src_filelists_db_path" and "target_filelists_db_path"
    // (KeyError otherwise). Empty when either package is not listed.
    static std::set<std::string> get_common_jars(
        const std::string& src_software, const std::string& target_software,
        const std::map<std::string, std::string>& db_parameter);
    // Everything before the last two "-"-separated fields; the text itself when it has
    // no such fields.
    static std::string get_rpm_name(const std::string& rpm_package);
    // The findings ({"package", "class", "methods", "change"}) of the first jar entry for
    // that jar file that has any, levels High, Medium, Low, Safe in this order.
    static runtime::Json find_java_diff(const std::string& jar_name,
                                        const runtime::Json& all_diff_data);
    // The value under `key` in the file, read once per file and key for the process.
    static const runtime::Json& get_all_java_diff_data(const std::string& java_db_path,
                                                       const std::string& key);
    static runtime::Json _match_diff_data(const runtime::Json& diff_data_content);
    static std::set<std::string> _get_all_jar_file(
        const std::vector<PathindexPathentry>& filelist_obj_list);
};

}  // namespace vorn::jvm_delta_record_access
