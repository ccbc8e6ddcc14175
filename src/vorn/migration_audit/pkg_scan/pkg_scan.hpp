#pragma once
// The dependency digest of one piece of business software: its destination package, one
// row per pair of source and destination package with the dependencies it covers and the
// most severe conclusion among them, a row for what nothing provides, the Java findings,
// and the suggestion (rebuild, packages to take from the destination, missing packages).
#include <string>
#include <vector>

#include "vorn/migration_audit/datastruct/digest_record.hpp"
#include "vorn/migration_audit/datastruct/nested_reliant_record.hpp"

namespace vorn::pkg_scan {

using digest_record::SoftwareDigestRecord;
using digest_record::Suggestion;
using nested_reliant_record::NestedReliantRecord;

class PkgScan {
  public:
    // Works out every record's conclusion (generate_dict, except for "jar" records) and
    // asks the knowledge base at most once, for the software's destination package.
    static SoftwareDigestRecord gen_package_data(std::vector<NestedReliantRecord>& result,
                                                 const std::string& software_name);
    static Suggestion _get_suggestion_data(const SoftwareDigestRecord& package_data);
};

}  // namespace vorn::pkg_scan
