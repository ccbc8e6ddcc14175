#pragma once
// One analysed dependency of a piece of business software: the dependency, where it was
// found, the source and destination packages that provide it and its rating on five
// conclusion levels, where a lower level is a more severe finding.
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/runtime/json_text.hpp"

namespace vorn::nested_reliant_record {

using runtime::Json;

class NestedReliantRecord {
  public:
    static constexpr int missing = 1;
    static constexpr int abi_diff = 2;
    static constexpr int pkg_name_change = 3;
    static constexpr int pkg_version_change = 4;
    static constexpr int no_diff = 5;
    // Level -> its text in the report.
    static const std::map<int, std::string> conclusion_msg;

    // The named options of a record; every one left out is the empty text.
    struct Options {
        std::string name;
        std::string dep_type;
        std::string dep_from;
        std::string target_package;
        std::string src_package;
        std::string path;
    };

    explicit NestedReliantRecord(Options options = {});

    // Sets conclusion_level from the current fields.
    void get_conclusion();
    // The report map {"name", "type", "from", "C/C++", "conclusion"}, after recomputing
    // the level; levels 1 and 2 replace the conclusion text by the level's text.
    Json generate_dict();
    // "bash-5.1.8-6.el9.x86_64" -> ("bash", "5.1.8"): cut at ".kz" and ".el", then the
    // name is all "-" parts but the last two and the version the second-to-last.
    static std::pair<std::string, std::string> parse_name(std::string_view package_name);
    // True when c_interface holds an entry of another kind than "elf_external_interface".
    bool _check_c_interface() const;

    std::string name;
    std::string dep_type;
    std::string dep_from;
    std::string target_package;
    std::string src_package;
    int conclusion_level = no_diff;
    std::string conclusion = "package provide the corresponding dependency";
    std::string path;
    // Entries are lists whose first element names their kind.
    Json c_interface = Json::array();
    Json java_interface = Json::array();
    Json java_dependency = Json::array();
};

}  // namespace vorn::nested_reliant_record
