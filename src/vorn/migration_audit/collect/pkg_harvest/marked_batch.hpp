#pragma once
// One rpm query about many items per run: after each item comes a marker argument whose
// answer is a line that names it, so the output cuts into one block per item.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vorn::pkg_harvest {

struct MarkedBatch {
    // The query's options ("-qf"); the items follow them after "--".
    std::vector<std::string> query;
    // The k-th marker argument of a run: an argument the query answers with one line
    // that holds this text, and nothing else, the same in every language.
    std::function<std::string(std::size_t)> marker;
    std::size_t slice = 200;
};

// The query's output for each item, as the query about that item alone prints it. When
// a run's blocks cannot be matched to its items one for one (a marker line missing or out
// of order, output after the last marker, a run that failed), each item of that run is
// asked alone.
std::vector<std::string> run_marked_batch(const MarkedBatch& batch,
                                          const std::vector<std::string>& items);

}  // namespace vorn::pkg_harvest
