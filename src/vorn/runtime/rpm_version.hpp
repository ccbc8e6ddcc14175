#pragma once
// The one implementation of RPM version rules that the require scanner, the package
// collector and the package audit share, so that the three never disagree on whether a
// package satisfies a require.
//
// Vocabulary:
//  - a version part is a text: either all decimal digits (numeric) or free of digits;
//  - a VersionMap holds the parts of epoch, version and release (an empty list means the
//    component is absent); its JSON form is {"epoch": [...], "version": [...],
//    "release": [...]} in this key order;
//  - a ParsedRequire is the triple (name, operator, VersionMap) of a require text such as
//    "glibc >= 2.17"; the operator is one of ">=", ">", "<=", "<", "=", "!=" or empty.
//
// Callers:
//  - the require scanner uses every function below as it stands;
//  - the collector applies them without any normalisation; its version reader of a
//    require or provide line is parse_require(line).version (an empty map on no match);
//    match_require tells whether a provide line carries a version at all;
//  - the package audit normalises before comparing (epoch ["0"] → empty, a missing release
//    on either side clears both, an empty operator is satisfied) and then calls
//    compare_version; that normalisation belongs to the audit, not here.
//
// All functions are pure, keep no state and may run on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::runtime {

using VersionParts = std::vector<std::string>;

struct VersionMap {
    VersionParts epoch;
    VersionParts version;
    VersionParts release;

    bool operator==(const VersionMap&) const = default;

    // {"epoch": [...], "version": [...], "release": [...]}
    Json to_json() const;
    // Reads the three keys; a missing key raises KeyError, a non-list value TypeError.
    static VersionMap from_json(const Json& value);
};

struct ParsedRequire {
    std::string name;
    std::string symbol;
    VersionMap version;

    bool operator==(const ParsedRequire&) const = default;
};

// The verdict of one part against another: whether they are equal, and whether the
// target stands in the relation of the operator to the source.
struct PartVerdict {
    bool is_equal = false;
    bool is_satisfying = false;
};

// Cuts a version text at "_", ".", "+" and "-", then each piece into maximal runs of digits
// and of non-digits; trailing parts that are exactly "0" are dropped ("1.0.0" → ["1"],
// "1.00" → ["1", "00"], "0" → []). An absent text gives an empty list.
VersionParts split_version(std::optional<std::string_view> version);

// epoch:version-release, each field optional. Only the first ":" and, in what follows it,
// the first "-" separate fields; pieces after a second ":" or "-" are dropped
// ("1:2:3" → epoch [1], version [2]; "1.0-1-2" → version [1], release [1]).
VersionMap parse_version(std::string_view spec_version);

// Matches "(.*)\s(<|<=|=|!=|>=|>)\s(.*)" at the start of the text, the name being the
// longest prefix of the first line that is followed by one white-space character, an
// operator and one more white-space character; the version text runs to the next line
// feed. Nothing is stripped. Without a match there is no result.
std::optional<ParsedRequire> match_require(std::string_view require);

// match_require, or (the whole text, "", an empty VersionMap) without a match.
ParsedRequire parse_require(std::string_view require);

// Numeric parts compare as unbounded integers ("007" = "7"), a numeric part is above any
// other, and other parts compare by character code (a proper prefix is smaller). The
// operators are ">=", ">", "<=", "<", "="; any other (also "!=" and "") is never satisfied.
PartVerdict compare_single_version(std::string_view target_version, std::string_view symbol,
                                   std::string_view src_version);

// Whether target stands in the relation symbol to src: epoch, version and release in this
// order, pairwise over the common length; the first unequal pair decides; when the common
// parts are equal but the lengths differ, the side with more parts is the greater and
// decides at once. Otherwise the verdict of the last compared pair holds, which is false
// when no pair was compared at all (every list empty). Neither map is changed.
bool compare_version(const VersionMap& target_version, std::string_view symbol,
                     const VersionMap& src_version);

// The version of an installed package from the text that `rpm -qi` prints: for each of
// "Epoch", "Version" and "Release" the first line holding that word and, after it, a colon
// and a line feed; the value is the text after the line's last colon, stripped and split
// with split_version. A field that is not found is an empty list.
VersionMap parse_rpm_info_version(std::string_view rpm_info_output);

}  // namespace vorn::runtime
