#pragma once
// Stage reports and step timing. A stage collects its entries in a NormalReport and has
// the whole report file rewritten from it after each addition: one block per entry,
//   Title: <title>\nSummary: <summary>\nResult: <result>\n\n
// with values in their plain text form (an absent value as None).
#include <string_view>

#include "vorn/model/digest_facts.hpp"

namespace vorn::actor {

// Appends Report(title, summary, result) (level 0) to the report's entries.
void add_digest_facts(digest_facts::Value title, digest_facts::Value summary,
                      digest_facts::Value result, digest_facts::NormalReport& shared_vars_report);

// Rewrites report_obj's report file with all its entries. The new text goes to a temporary
// file (mode 0600) beside it, which then replaces the report in one rename, so a failure
// never leaves the stage without its previous report. A null report or an absent or empty
// file name logs the warning "report file not exist" and writes nothing. Failures raise
// runtime::OSError.
void record_info(const digest_facts::NormalReport* report_obj);
void record_info(const digest_facts::NormalReport& report_obj);

// Logs "<str_content> process takes <m> minutes <s> seconds." at info level for the time
// since start_time (wall clock, seconds since the epoch).
void cal_time_and_log(double start_time, std::string_view str_content);

}  // namespace vorn::actor
