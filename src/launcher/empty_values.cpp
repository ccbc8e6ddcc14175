#include "launcher/empty_values.hpp"

namespace vorn::launcher {

namespace {

// An empty text given on purpose is not the same as leaving the option out, yet the
// operations read "" as "not given" and would then fall back to something else (a live
// collection instead of an archive, for one).
const CLI::Validator& non_empty() {
    static const CLI::Validator validator(
        [](std::string& value) {
            return value.empty() ? std::string("an empty value is not accepted") : std::string();
        },
        "NON-EMPTY");
    return validator;
}

void refuse_in(CLI::App& command) {
    for (CLI::Option* option : command.get_options()) {
        // A flag takes no value, so there is nothing to refuse (and its help would show
        // the check's name as if it took one).
        if (option->get_items_expected_max() > 0) option->check(non_empty());
    }
}

}  // namespace

void refuse_empty_values(CLI::App& app) {
    refuse_in(app);
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        refuse_empty_values(*command);
    }
}

}  // namespace vorn::launcher
