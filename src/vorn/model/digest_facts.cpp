#include "vorn/model/digest_facts.hpp"

#include <utility>

namespace vorn::digest_facts {

Report::Report(Value title, Value summary, Value result, int level)
    : title(std::move(title)),
      summary(std::move(summary)),
      result(std::move(result)),
      level(level) {}

NormalReport::NormalReport(std::shared_ptr<ReportList> reports,
                           std::optional<std::string> rerpot_file, std::optional<std::string> lable)
    : reports(reports ? std::move(reports) : std::make_shared<ReportList>()),
      report_file(std::move(rerpot_file)),
      lable(std::move(lable)) {}

}  // namespace vorn::digest_facts
