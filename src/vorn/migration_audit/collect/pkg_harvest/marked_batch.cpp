#include "vorn/migration_audit/collect/pkg_harvest/marked_batch.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_harvest {

namespace {

using command::Command;

// The shared prefix of every run: rpm, the query's options, then "--" so that no item or marker is
// read as an option.
std::vector<std::string> command_line(const MarkedBatch& batch) {
    std::vector<std::string> argv = {"rpm"};
    argv.insert(argv.end(), batch.query.begin(), batch.query.end());
    argv.push_back("--");
    return argv;
}

// The marker stands on its own: the line for marker 1 does not hold marker 12's text.
bool names_marker(const std::string& line, const std::string& marker) {
    // Example: marker "x1" found in the line "x12 ..." is followed by the digit 2 and is rejected;
    // at line end or before a non-digit it counts.
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return false;
    const std::size_t after = at + marker.size();
    return after == line.size() || !std::isdigit(static_cast<unsigned char>(line[after]));
}

// The blocks of one run, or nothing when its markers do not follow the items one for one.
std::optional<std::vector<std::string>> ask_together(const MarkedBatch& batch,
                                                     const std::vector<std::string>& items) {
    std::vector<std::string> argv = command_line(batch);
    std::vector<std::string> markers;
    for (std::size_t k = 0; k < items.size(); ++k) {
        markers.push_back(batch.marker(k));
        argv.push_back(items[k]);
        argv.push_back(markers.back());
    }
    const std::string output = Command::run_single_cmd(argv);

    // Starts with one entry that takes the output of the first item; each marker line closes the
    // current entry and opens the next, so n matched markers give n+1 entries.
    std::vector<std::string> blocks(1);
    std::size_t line_start = 0;
    while (line_start < output.size()) {
        // A last line with no line feed makes find return npos, which min clamps to the output's
        // end.
        const std::size_t end = std::min(output.find('\n', line_start), output.size());
        const std::string line = output.substr(line_start, end - line_start);
        line_start = end + 1;
        // Only the marker expected next is checked, and only while markers remain; a matched
        // marker line goes into no block.
        if (blocks.size() <= items.size() && names_marker(line, markers[blocks.size() - 1])) {
            blocks.emplace_back();
        } else {
            blocks.back() += line + "\n";
        }
    }
    // The last entry gathers what follows the last marker, which no item may print.
    if (blocks.size() != items.size() + 1 || !blocks.back().empty()) return std::nullopt;
    // The empty trailing entry is dropped, leaving one block per item in the items' order.
    blocks.pop_back();
    return blocks;
}

}  // namespace

std::vector<std::string> run_marked_batch(const MarkedBatch& batch,
                                          const std::vector<std::string>& items) {
    std::vector<std::string> answers;
    answers.reserve(items.size());
    // Example: 450 items with slice 200 run as 200, 200 and 50, and the answers keep the items'
    // order across slices.
    for (std::size_t i = 0; i < items.size(); i += batch.slice) {
        const std::vector<std::string> run(items.begin() + i,
                                           items.begin() + std::min(items.size(), i + batch.slice));
        if (auto blocks = ask_together(batch, run)) {
            std::move(blocks->begin(), blocks->end(), std::back_inserter(answers));
            continue;
        }
        // Alone, an item needs no marker, and the whole output of its run is its answer, whatever
        // that output holds.
        for (const std::string& item : run) {
            std::vector<std::string> argv = command_line(batch);
            argv.push_back(item);
            answers.push_back(Command::run_single_cmd(argv));
        }
    }
    return answers;
}

}  // namespace vorn::pkg_harvest
