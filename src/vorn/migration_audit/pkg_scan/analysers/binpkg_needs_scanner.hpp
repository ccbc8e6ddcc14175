#pragma once
// The scanner for RPM requires: the version algebra (shared with the collector and the
// package audit through runtime/rpm_version), the resolution of one require to the package
// that satisfies it, on the running host or in the knowledge base, and the analysis of the
// requires of one piece of software into analysed-dependency records.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/migration_audit/datastruct/nested_reliant_record.hpp"
#include "vorn/migration_audit/pkg_scan/analysers/root_scanner.hpp"
#include "vorn/runtime/rpm_version.hpp"

namespace vorn::binpkg_needs_scanner {

using nested_reliant_record::NestedReliantRecord;
using runtime::ParsedRequire;
using runtime::PartVerdict;
using runtime::VersionMap;
using runtime::VersionParts;

class BinpkgNeedsScanner : public root_scanner::RootScanner {
  public:
    // Dependency types: ordinary requires, build requires.
    static constexpr std::array<std::string_view, 2> analyser_type = {"rpm_require",
                                                                      "build_require"};
    // Expressions over `rpm -qi` output for the three version fields, in this order.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> version_patterns =
        {{{"epoch", "Epoch(.*):(.*)\n"},
          {"version", "Version(.*):(.*)\n"},
          {"release", "Release(.*):(.*)\n"}}};

    // True for analysis types that begin with "rpm_require".
    static bool is_owner(std::string_view analyser_type);
    static VersionParts split_version(std::optional<std::string_view> version);
    static PartVerdict _compare_single_version(std::string_view target_version,
                                               std::string_view symbol,
                                               std::string_view src_version);

    // New records for the requires (those holding "rpmlib(" skipped), in require order,
    // followed by the records of result. A type that begins with "rpm_require_spec_"
    // records build requires; a type that ends with "True" resolves the source side on
    // this host.
    std::vector<NestedReliantRecord> analyse(std::string_view analyser_type,
                                             const std::vector<std::string>& requires_,
                                             std::vector<NestedReliantRecord> result) const;
    // Whether target_version stands in the relation symbol to src_version.
    bool compare_version(const VersionMap& target_version, std::string_view symbol,
                         const VersionMap& src_version) const;
    // The package that satisfies the require for the source (is_src_os_software) or the
    // destination distribution; the empty text when none does.
    std::string get_software(const ParsedRequire& require, std::string_view analyser_type,
                             bool is_src_os_software = false) const;
    ParsedRequire parse_require(std::string_view require) const;
    VersionMap parse_version(std::string_view spec_version) const;
    // The version of the installed package's first provide line that holds require_name.
    VersionMap _get_software_provide_require_version(const std::string& software_name,
                                                     const std::string& require_name) const;
    // The installed package's own version, from `rpm -qi`.
    VersionMap _get_software_version(const std::string& software_name) const;

  private:
    std::string get_software_on_host(const ParsedRequire& require) const;
    std::string get_software_from_knowledge_base(const ParsedRequire& require,
                                                 const std::string& os_name) const;
};

}  // namespace vorn::binpkg_needs_scanner
