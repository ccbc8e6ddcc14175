#pragma once
// The one implementation of RPM version rules that the require scanner, the package
// collector and the package audit share, so that the three never disagree on whether a
// package satisfies a require.
//
// Vocabulary:
//  - a version part is a text: a run of digits or a run of other characters;
//  - a VersionMap holds the parts of epoch, version and release (an empty list means the
//    component is absent) and, beside them, each field as it was written; its JSON form
//    is {"epoch": [...], "version": [...], "release": [...]} in this key order;
//  - a ParsedRequire is the triple (name, operator, VersionMap) of a require text such as
//    "glibc >= 2.17"; the operator is one of ">=", ">", "<=", "<", "=", "!=" or empty.
//
// Order and matching are RPM's: the written fields are compared with rpm's segment rules
// ("~" sorts before anything, even the end; "^" after the end but before anything else),
// a missing epoch is 0, and a release only counts when both sides carry one. The parts
// lose what these rules depend on (a release "0", trailing zero segments, "1.0" against
// "1"), so they are only the fallback for a map that was made from parts alone.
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

// The fields of a version as the package wrote them ("72.1~rc", "0"); absent where a map
// was made from parts alone.
struct WrittenVersion {
    std::optional<std::string> epoch;
    std::optional<std::string> version;
    std::optional<std::string> release;

    bool empty() const { return !epoch && !version && !release; }
};

struct VersionMap {
    VersionParts epoch;
    VersionParts version;
    VersionParts release;
    WrittenVersion written;

    // Equal parts; the written form does not take part.
    bool operator==(const VersionMap& other) const {
        return epoch == other.epoch && version == other.version && release == other.release;
    }

    // {"epoch": [...], "version": [...], "release": [...]}
    Json to_json() const;
    // The same with a fourth key "written" holding the written fields (left out when none
    // is known), for triples that travel as JSON inside one process and must still
    // compare as RPM does.
    Json to_json_with_written() const;
    // Reads the three keys and "written" when present; a missing key raises KeyError, a
    // non-list value TypeError.
    static VersionMap from_json(const Json& value);
    // The three fields as written, each split with split_version.
    static VersionMap from_fields(std::optional<std::string_view> epoch,
                                  std::optional<std::string_view> version,
                                  std::optional<std::string_view> release);

    // A field as RPM compares it: as written, else the parts joined by ".".
    std::string epoch_text() const;
    std::string version_text() const;
    std::string release_text() const;
    // No epoch, version or release at all: a provide or require without a version.
    bool unversioned() const;
    // "[epoch:]version[-release]" as written, the epoch left out when it is 0; no value
    // for a map without a written form.
    std::optional<std::string> written_evr() const;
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
// ("1:2:3" → epoch [1], version [2]; "1.0-1-2" → version [1], release [1]). The fields so
// cut are kept as written.
VersionMap parse_version(std::string_view spec_version);

// Matches "(.*)\s(<|<=|=|!=|>=|>)\s(.*)" at the start of the text, the name being the
// longest prefix of the first line that is followed by one white-space character, an
// operator and one more white-space character; the version text runs to the next line
// feed. Nothing is stripped. Without a match there is no result.
std::optional<ParsedRequire> match_require(std::string_view require);

// match_require, or (the whole text, "", an empty VersionMap) without a match.
ParsedRequire parse_require(std::string_view require);

// RPM's order of two version texts: -1, 0 or 1. Runs of ASCII digits compare as unbounded
// integers, runs of ASCII letters by character code, a digit run is above a letter run;
// every other character separates, except "~" (below anything, the end included) and "^"
// (above the end, below anything else); when one text runs out, the other is the greater.
int rpm_vercmp(std::string_view left, std::string_view right);

// RPM's order of two versions: the epochs (a missing one is 0), then the versions, then
// the releases when both carry one.
int compare_evr(const VersionMap& left, const VersionMap& right);

// The order of two single parts by rpm_vercmp, as a verdict of the operator; "!=", the
// empty operator and any other text are never satisfied here.
PartVerdict compare_single_version(std::string_view target_version, std::string_view symbol,
                                   std::string_view src_version);

// Whether the provided (or installed) version target meets "symbol src", as RPM matches a
// require, conflict or obsolete against a provide: the empty operator always holds, an
// operator other than ">=", ">", "<=", "<", "=" never does; a side without any version
// holds for every operator; when the versions are equal and only the required side has a
// release, the provide holds whatever the operator. Neither map is changed.
bool compare_version(const VersionMap& target_version, std::string_view symbol,
                     const VersionMap& src_version);

// The version of an installed package from the text that `rpm -qi` prints: for each of
// "Epoch", "Version" and "Release" the first line holding that word and, after it, a colon
// and a line feed; the value is the text after the line's last colon, stripped and split
// with split_version. A field that is not found is an empty list.
VersionMap parse_rpm_info_version(std::string_view rpm_info_output);

// The name of a name-version-release text ("bash-5.1.8-6.el9.x86_64" → "bash"), as
// "^(.+)-.+-.+" takes it: everything before the second-to-last "-" of the first line, with
// at least one character in each of the three places. No result without such a split.
std::optional<std::string_view> package_name_part(std::string_view name_version_release);

}  // namespace vorn::runtime
