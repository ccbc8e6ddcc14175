#pragma once
// What the require checks of the audit share about a destination lookup's answer: the
// reason tuple they record for it and whether it holds without any package.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {

// A rich require whose conditions leave nothing to install holds as it is.
inline bool held_without_package(const FileMatch& match) {
    return match.met && match.pkg_name.empty();
}

// The package key of a lookup as a reason value: the empty text when none was found.
inline ReasonValue lookup_key(const FileMatch& match) {
    return match.pkg_name.empty() ? ReasonValue(std::string()) : ReasonValue(match.pkg_key);
}

// (package found, require, key, database) of a lookup; when none was found the name and
// the key are empty texts and the database place holds the last valid candidate's file.
inline ReasonTuple lookup_reason(const FileMatch& match, ReasonValue require) {
    return {match.pkg_name, std::move(require), lookup_key(match), match.db_path};
}

// [package, require text] of an unmet require or recommend.
inline Json require_pair(const std::string& pkg_name, const RequireTriple& require) {
    return Json::array({pkg_name, PkgAudit::_merge_name_symbol_and_version(
                                      require.name, require.symbol, *require.version)});
}

}  // namespace vorn::pkg_audit
