#pragma once
// The records with which the upgrade stages keep their reports: one entry (`Report`) and
// one whole stage report (`NormalReport`), which the action library fills and writes out.
// Neither is serialized as JSON; the report file's line format belongs to the library.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::digest_facts {

// A value of an entry as the stage gave it: usually text, sometimes a number; null when
// the stage left it out.
using Value = runtime::Json;

// One entry of a stage report. Every value is stored as given.
struct Report {
    Report(Value title = nullptr, Value summary = nullptr, Value result = nullptr, int level = 0);

    Value title;
    Value summary;
    Value result;
    int level;
};

using ReportList = std::vector<Report>;

// One stage report. The entry list is shared: a list handed to the constructor is used
// itself, so entries added through the report also show in the caller's list.
struct NormalReport {
    // A null reports gives a new empty list of the report's own. The parameter names keep
    // the spelling that the stages have always used.
    NormalReport(std::shared_ptr<ReportList> reports = nullptr,
                 std::optional<std::string> rerpot_file = std::nullopt,
                 std::optional<std::string> lable = std::nullopt);

    std::shared_ptr<ReportList> reports;
    std::optional<std::string> report_file;  // the file the entries are written to
    std::optional<std::string> lable;
};

}  // namespace vorn::digest_facts
