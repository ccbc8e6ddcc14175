// The batched package-manager query: many packages per rpm run, the output cut into one
// block per package by a marker line that the query format puts in front of each.
#include <algorithm>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"
#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

using command::Command;
using logs::LOG;

// The name rpm prints for %{name}: the identifier without its version and release.
std::string name_of(const std::string& identifier) {
    const std::vector<std::string> parts = runtime::rsplit(identifier, "-", 2);
    return parts.size() == 3 ? parts[0] : identifier;
}

// A marker opens the block of the package expected next only when it carries that
// package's name, so a description line that happens to hold the marker text stays a
// line of the open block.
bool is_marker_for(const std::string& line, const std::string& end_flag,
                   const std::string& identifier) {
    if (!line.starts_with(end_flag)) return false;
    const std::string carried = line.substr(end_flag.size());
    return carried == identifier || carried == name_of(identifier);
}

}  // namespace

bool PkgHarvest::query_slice(const std::vector<std::string>& rpm_cmd,
                             const std::vector<std::string>& slice, RpmQueryResult& ret) {
    std::vector<std::string> argv = {"rpm", "--qf", end_flag + "%{name}\n"};
    argv.insert(argv.end(), rpm_cmd.begin(), rpm_cmd.end());
    argv.push_back("--");
    argv.insert(argv.end(), slice.begin(), slice.end());
    const std::string output = Command::run_single_cmd(argv);

    std::vector<std::pair<const std::string*, std::vector<std::string>>> blocks;
    for (const std::string& piece : runtime::split(output, "\n")) {
        const std::string line = runtime::strip(piece);
        if (blocks.size() < slice.size() && is_marker_for(line, end_flag, slice[blocks.size()])) {
            blocks.emplace_back(&slice[blocks.size()], std::vector<std::string>{});
        } else if (!line.empty() && !blocks.empty()) {
            // Lines before the first marker belong to no package.
            blocks.back().second.push_back(line);
        }
    }
    if (blocks.size() != slice.size()) return false;
    for (auto& [identifier, lines] : blocks) ret.insert_or_assign(*identifier, std::move(lines));
    return true;
}

RpmQueryResult PkgHarvest::_run_rpm_cmd(const std::vector<std::string>& rpm_cmd,
                                        std::size_t max_slice) {
    RpmQueryResult ret;
    const std::size_t total = rpm_list.size();
    for (std::size_t i = 0; i < total; i += max_slice) {
        const std::vector<std::string> slice(rpm_list.begin() + i,
                                             rpm_list.begin() + std::min(total, i + max_slice));
        if (query_slice(rpm_cmd, slice, ret)) continue;
        // A package missing from the database, or a lost run, would shift every later
        // block onto the wrong package: ask for each package of the slice on its own.
        for (const std::string& identifier : slice) {
            if (!query_slice(rpm_cmd, {identifier}, ret)) {
                LOG.warning("rpm query " + Command::text_form(rpm_cmd) + " gave no answer for " +
                            identifier);
            }
        }
    }
    return ret;
}

}  // namespace vorn::pkg_harvest
