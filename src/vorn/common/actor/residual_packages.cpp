/*
 * Lists installed packages with rpm, filters them with grep and removes them one at a time with
 * rpm -e, starting each program directly rather than through a shell. get_remaining_rpms connects
 * rpm -qa to grep through a pipe and checks both exit statuses before it trusts the list.
 * remove_remaining_rpms shows the list, asks the operator, and then calls uninstall_rpm for each
 * non-blank entry. Program output must be valid UTF-8 before it is split.
 */
#include "vorn/common/actor/residual_packages.hpp"

#include <unistd.h>

#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/direct_child.hpp"
#include "vorn/common/actor/paths.hpp"
#include "vorn/common/actor/prompts.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

constexpr const char* kGetenforcePath = "/usr/sbin/getenforce";
// grep's exit status for "no line selected"; 2 and above are its errors.
constexpr int kGrepNoMatch = 1;

bool is_blank(const std::string& entry) {
    return runtime::strip(entry).empty();
}

// Invalid bytes raise runtime::ValueError rather than being replaced.
std::string require_utf8(const std::string& bytes, const char* what) {
    if (runtime::to_valid_utf8(bytes) != bytes)
        throw runtime::ValueError(std::string(what) + " output is not valid UTF-8");
    return bytes;
}

}  // namespace

bool is_selinux_install() {
    // The path must be a regular file that this process may execute; a directory or a
    // non-executable file gives false.
    return is_regular_file(kGetenforcePath) && ::access(kGetenforcePath, X_OK) == 0;
}

bool uninstall_rpm(const std::string& rpm_name) {
    logger::log().info("remove rpm %s", rpm_name);
    // --nodeps removes the package even when others depend on it; rpm's output is read and
    // dropped.
    if (run_discarding_output({"rpm", "-e", rpm_name, "--nodeps"}) != 0) {
        logger::log().error("uninstall rpm %s failed", rpm_name);
        return false;
    }
    return true;
}

std::pair<bool, std::vector<std::string>> get_remaining_rpms(const std::string& dist_value,
                                                             bool invert) {
    // An empty grep pattern matches every line, so it would select every installed package.
    if (dist_value.empty()) {
        logger::log().error("refusing to select residual rpms by an empty pattern");
        return {false, {}};
    }
    std::vector<std::string> filter = {"grep"};
    if (invert) filter.push_back("-vw");
    // -e keeps a pattern that starts with "-" from being read as a grep option.
    filter.insert(filter.end(), {"-e", dist_value});

    DirectChild lister = DirectChild::start({"rpm", "-qa"});
    // grep reads rpm's output pipe as its standard input.
    DirectChild selector = DirectChild::start(filter, lister.stdout_fd());
    // Only the filter holds the lister's output now: it sees the end of the list when
    // the lister ends.
    lister.close_stdout();
    // grep's output is read to its end before either wait, so neither child is left blocked on a
    // full pipe while this process waits.
    const std::string output = selector.read_stdout();
    const int filter_status = selector.wait();
    const int lister_status = lister.wait();
    if (lister_status != 0) {
        logger::log().error("listing installed rpms failed, rpm returned %d", lister_status);
        return {false, {}};
    }
    // Status 1, meaning no line was selected, is a valid empty result.
    if (filter_status != 0 && filter_status != kGrepNoMatch) {
        logger::log().error("filtering installed rpms by %s failed, grep returned %d", dist_value,
                            filter_status);
        return {false, {}};
    }
    // Splitting at "\n" leaves an empty last entry after grep's final line feed, so "a\nb\n" gives
    // "a", "b", "". With no match the list is one empty entry.
    std::vector<std::string> rpms = runtime::split(require_utf8(output, "grep"), "\n");
    // A single blank entry means nothing matched.
    if (rpms.size() == 1 && is_blank(rpms.front()))
        logger::log().info("no remaining rpms need to be removed");
    return {true, rpms};
}

bool remove_remaining_rpms(const StageOptions& args, const std::vector<std::string>& rpmlist) {
    logger::log().info("remove residual rpms from rpmlist");
    for (const auto& rpm : rpmlist)
        if (!is_blank(rpm)) logger::log().info("%s", rpm);
    // Declining returns true because nothing was attempted, so nothing failed.
    if (!ask_for_continue(args, COMMON_REMOVE_PKGS_CONFIRMED, COMMON_REMOVE_PKGS_DENIED))
        return true;
    bool all_removed = true;
    int attempts = 0;
    for (const auto& rpm : rpmlist) {
        // Blank entries, such as the trailing one, are skipped and not counted in attempts.
        if (is_blank(rpm)) continue;
        ++attempts;
        if (!uninstall_rpm(rpm)) all_removed = false;
    }
    logger::log().info("remove %d remaining rpms done.", attempts);
    return all_removed;
}

std::string get_systemd_release() {
    // --qf prints only the release field.
    DirectChild query = DirectChild::start({"rpm", "-q", "--qf", "%{release}", "systemd"});
    const std::string output = query.read_stdout();
    if (query.wait() != 0) {
        logger::log().error("failed to get systemd release version");
        return "";
    }
    // The first non-empty line is returned; output made only of blank lines gives "".
    for (const auto& line : runtime::splitlines(require_utf8(output, "rpm")))
        if (!line.empty()) return line;
    return "";
}

}  // namespace vorn::actor
