/*
 * Runs testsolv on testcases built from an rpm database and a repository, reads its transaction
 * and problem reports into a Plan, reads an audit check result into a Plan of the same shape, and
 * compares the two. Both sides use audit_name's naming, so equal decisions compare as equal
 * strings: installed packages as name-version-release.arch, destination packages with ".rpm"
 * appended. solver_disagreements runs these steps in a temporary directory. It then sorts each
 * difference by whether the table of intended differences lists it. The solver side must show
 * upgrades and unmet requires, or the comparison throws.
 */
#include "pkg_audit_solver_plan.hpp"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"

namespace vorn::pkg_audit_test {

namespace fs = std::filesystem;

// Example: "bash-1:4.4-2.x86_64@dest" loses its "-1:" epoch and its repo and becomes
// "bash-4.4-2.x86_64.rpm"; from any other repo it stays "bash-4.4-2.x86_64". Without an '@', rfind
// gives npos, at + 1 wraps to 0 and the repo is the whole text, so appending '@' is how a caller
// gets an empty repo.
std::string audit_name(const std::string& solvable) {
    // The epoch sits between the name's last hyphen and the version, so replacing "-<digits>:"
    // with one "-" drops it and keeps the separator.
    static const std::regex epoch(R"(-[0-9]+:)");
    const auto at = solvable.rfind('@');
    const std::string repo = solvable.substr(at + 1);
    const std::string nevra = std::regex_replace(solvable.substr(0, at), epoch, "-");
    return repo == "dest" ? nevra + ".rpm" : nevra;
}

Plan solver_plan(const fs::path& dbpath, const fs::path& repo, const fs::path& work) {
    // The files read below from work, dup-allow.t, dup.t and dest.testtags, come from this script;
    // its own output is not used.
    testkit::shell("'" + (testkit::source_dir() / "scripts/solver-testcase").string() + "' '" +
                   dbpath.string() + "' '" + repo.string() + "' '" + work.string() + "'");
    Plan plan;
    std::set<std::string> installs;
    std::istringstream transaction(
        testkit::shell("testsolv -r '" + (work / "dup-allow.t").string() + "'"));
    for (std::string line; std::getline(transaction, line);) {
        std::istringstream words(line);
        std::string verb, first, second;
        words >> verb >> first >> second;
        // An erase with a second solvable names what replaces the erased package, so it counts as
        // a replacement like an upgrade; a bare erase is dropped.
        if (verb == "upgrade" || (verb == "erase" && !second.empty())) {
            plan.replaced.emplace(audit_name(first), audit_name(second));
        } else if (verb == "downgrade") {
            plan.lowered.emplace(audit_name(first), audit_name(second));
        } else if (verb == "install") {
            installs.insert(audit_name(first));
        }
    }
    // An install that is the destination of a replacement is already in replaced; audit_plan drops
    // mapped destinations from its extra installs the same way.
    for (const auto& name : installs) {
        bool replaces = false;
        for (const auto& [src, dest] : plan.replaced) replaces = replaces || dest == name;
        if (!replaces) plan.extra_installs.insert(name);
    }
    // A problem names the package that needs what nothing provides without its
    // repository: a destination one is known by the testcase's destination packages.
    std::set<std::string> dest_packages;
    // Each "=Pkg:" line gives name, [epoch:]version, release and arch; other tags are skipped.
    // Cutting the epoch matches audit_name, so "=Pkg: tool 1:2.0 3 x86_64" becomes
    // "tool-2.0-3.x86_64".
    std::istringstream dest(testkit::read_file(work / "dest.testtags"));
    for (std::string line; std::getline(dest, line);) {
        std::istringstream words(line);
        std::string tag, name, version, release, arch;
        words >> tag >> name >> version >> release >> arch;
        if (tag != "=Pkg:") continue;
        if (const auto colon = version.find(':'); colon != std::string::npos)
            version.erase(0, colon + 1);
        dest_packages.insert(name + "-" + version + "-" + release + "." + arch);
    }
    // Appending "@" forces an empty repo in audit_name, so no ".rpm" is added there; the suffix
    // comes only from membership in the destination set.
    const auto needed_by = [&dest_packages](const std::string& solvable) {
        const std::string nevra = audit_name(solvable + "@");
        return dest_packages.contains(nevra) ? nevra + ".rpm" : nevra;
    };
    // testsolv ends with a non-zero status when problems remain.
    std::istringstream problems(
        testkit::shell("testsolv -r '" + (work / "dup.t").string() + "' || true"));
    // The require may hold spaces; the package is the last word after "needed by". Example:
    // "problem 1 info nothing provides libx >= 2 needed by app-1-1.noarch" gives "app-1-1.noarch
    // require: libx >= 2", with ".rpm" if app is a destination package.
    static const std::regex nothing_provides(
        R"(^problem \S+ info nothing provides (.+) needed by (\S+)$)");
    for (std::string line; std::getline(problems, line);) {
        std::smatch match;
        if (std::regex_match(line, match, nothing_provides))
            plan.missing.insert(needed_by(match[2]) + " require: " + match[1].str());
    }
    return plan;
}

// Example: details "a: x, b require: y" yield (a, x) and (b, y); the package part holds no space,
// colon or comma, and the require runs to the next comma.
std::set<std::pair<std::string, std::string>> missing_requires(const runtime::Json& check_result) {
    static const std::regex entry(R"((?:^|, )([^ :,]+)(?: require)?: ([^,]+))");
    std::set<std::pair<std::string, std::string>> missing;
    for (const auto& error : check_result.at("error_information")) {
        if (error.at("conflict_type") != "require_missing") continue;
        const std::string details = error.at("conflict_details").get<std::string>();
        for (std::sregex_iterator it(details.begin(), details.end(), entry);
             it != std::sregex_iterator(); ++it)
            missing.emplace((*it)[1], (*it)[2]);
    }
    return missing;
}

// Each destination of a source is its own replaced pair, so one source with two destinations gives
// two pairs. Extra installs that are such destinations are left out, as in solver_plan, and
// missing requires take the solver side's "<package> require: <require>" form.
Plan audit_plan(const runtime::Json& check_result) {
    Plan plan;
    std::set<std::string> mapped;
    for (const auto& entry : check_result.at("src_to_dest_pkg"))
        for (const auto& dest : entry.at("dest_pkg")) {
            plan.replaced.emplace(entry.at("src_pkg").get<std::string>(), dest.get<std::string>());
            mapped.insert(dest.get<std::string>());
        }
    for (const auto& pair : check_result.at("dest_low_version_pkg"))
        plan.lowered.emplace(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    for (const auto& name : check_result.at("dest_extra_install_pkg"))
        if (!mapped.contains(name.get<std::string>()))
            plan.extra_installs.insert(name.get<std::string>());
    for (const auto& [package, require] : missing_requires(check_result))
        plan.missing.insert(package + " require: " + require);
    return plan;
}

// Symmetric difference per kind, labelled with the side holding the item: a pair (a, b) only in
// the solver's replaced gives "replaced only solver a -> b". The set keeps results sorted and
// unique.
std::set<std::string> differences(const Plan& solver, const Plan& audit) {
    std::set<std::string> found;
    const auto compare = [&found](const std::string& kind, const auto& left, const auto& right,
                                  const auto& text) {
        for (const auto& item : left)
            if (!right.contains(item)) found.insert(kind + " only solver " + text(item));
        for (const auto& item : right)
            if (!left.contains(item)) found.insert(kind + " only audit " + text(item));
    };
    const auto pair_text = [](const std::pair<std::string, std::string>& pair) {
        return pair.first + " -> " + pair.second;
    };
    const auto name_text = [](const std::string& name) { return name; };
    compare("replaced", solver.replaced, audit.replaced, pair_text);
    compare("lowered", solver.lowered, audit.lowered, pair_text);
    compare("extra", solver.extra_installs, audit.extra_installs, name_text);
    compare("missing", solver.missing, audit.missing, name_text);
    return found;
}

UnlistedDifferences solver_disagreements(const runtime::Json& check_result, const fs::path& dbpath,
                                         const fs::path& repo,
                                         const std::map<std::string, std::string>& intended) {
    testkit::TempDir work;
    const Plan solver = solver_plan(dbpath, repo, work.path());
    // Two empty plans would agree trivially, so a world that exercises neither upgrades nor unmet
    // requires fails here instead of passing.
    if (solver.replaced.empty() || solver.missing.empty())
        throw std::runtime_error("testsolv upgrades nothing or finds no require unmet");
    const std::set<std::string> found = differences(solver, audit_plan(check_result));
    UnlistedDifferences result;
    // Each entry ends with "\n"; both texts stay empty only when the differences found are exactly
    // the intended keys.
    for (const auto& difference : found)
        if (!intended.contains(difference)) result.unexpected += difference + "\n";
    for (const auto& [difference, reason] : intended)
        if (!found.contains(difference)) result.stale += difference + "\n";
    return result;
}

}  // namespace vorn::pkg_audit_test
