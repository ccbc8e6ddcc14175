#pragma once
// The audit's plan beside a solver's: what testsolv decides for a distupgrade of an rpm
// database's packages to a repository, and what the audit's check result file says,
// both in the audit's package names, with the decisions that only one side took.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "vorn/runtime/json_text.hpp"

namespace vorn::pkg_audit_test {

// A package of testsolv's output ("name-[epoch:]version-release.arch@repo") by the name
// the audit uses: the collection key of an installed package, the file name of a
// destination package.
std::string audit_name(const std::string& solvable);

// What a solver or the audit decided, in the audit's names.
struct Plan {
    std::set<std::pair<std::string, std::string>> replaced;  // source -> destination
    std::set<std::pair<std::string, std::string>> lowered;   // source -> older destination
    std::set<std::string> extra_installs;                    // destination packages
    // "<package> require: <require>" that nothing provides; testsolv names one of each
    // package it cannot install.
    std::set<std::string> missing;
};

// testsolv -r on the testcases scripts/solver-testcase writes into work: the transaction
// with uninstalls allowed, and the problems of the plain distupgrade.
Plan solver_plan(const std::filesystem::path& dbpath, const std::filesystem::path& repo,
                 const std::filesystem::path& work);

// (package, require) of every require_missing entry of a check result file: its details
// read "<package>: <require>" or "<package> require: <require>", joined by ", ".
std::set<std::pair<std::string, std::string>> missing_requires(const runtime::Json& check_result);

// The plan a check result file holds.
Plan audit_plan(const runtime::Json& check_result);

// Each decision that only one side took, as "<kind> <only solver|only audit> <what>".
std::set<std::string> differences(const Plan& solver, const Plan& audit);

// The decisions of testsolv and of the check result file that differ although the table
// of intended differences (difference -> reason) does not list them, and the listed ones
// that no longer occur, one per line; empty when they match. A world in which the solver
// upgrades nothing or finds no require unmet compares too little, and throws.
struct UnlistedDifferences {
    std::string unexpected;
    std::string stale;
};
UnlistedDifferences solver_disagreements(const runtime::Json& check_result,
                                         const std::filesystem::path& dbpath,
                                         const std::filesystem::path& repo,
                                         const std::map<std::string, std::string>& intended);

}  // namespace vorn::pkg_audit_test
