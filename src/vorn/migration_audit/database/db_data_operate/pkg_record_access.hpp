#pragma once
// Which package of one distribution and architecture of the knowledge base provides a
// require or owns a file, from that distribution's repository primary database.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::pkg_record_access {

// One provides row that offers a require: the providing package's file name ("" when the
// package has no "packages" row) and the row's own version fields (no value when null).
struct CandidateRecord {
    std::string software_name;
    std::optional<std::string> epoch;
    std::optional<std::string> version;
    std::optional<std::string> release;

    // {"software_name", "epoch", "version", "release"}; absent fields are null.
    runtime::Json to_json() const;
    bool operator==(const CandidateRecord&) const = default;
};

class PkgRecordAccess {
  public:
    PkgRecordAccess() = default;

    // The owner of the path among the packages' files; ties go to the most provides rows,
    // the first one on equal counts. "" when no package holds the path.
    static std::string get_software_name_from_files(const std::string& require_name,
                                                    const std::string& os_name,
                                                    const std::string& arch);
    // The provider with the most provides rows, the first one on equal counts; "" when none.
    static std::string get_software_name_from_provides(const std::string& require_name,
                                                       const std::string& os_name,
                                                       const std::string& arch);
    // One candidate per provides row of the name, in the database's order; found when
    // there is at least one.
    static std::pair<bool, std::vector<CandidateRecord>> get_software_data_from_provides(
        const std::string& require_name, const std::string& os_name, const std::string& arch);
};

}  // namespace vorn::pkg_record_access
