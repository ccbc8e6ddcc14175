#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "launcher/empty_values.hpp"
#include "launcher/exit_statuses.hpp"
#include "launcher/out_of_memory.hpp"
#include "launcher/subcommand.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/secret_mask.hpp"
#include "vorn/runtime/system_exit.hpp"

namespace vorn::launcher {

namespace {
std::map<std::string, SubcommandFactory>& registry() {
    static std::map<std::string, SubcommandFactory> factories;
    return factories;
}

// Shows warnings and errors of the process-wide logger on the terminal.
class ConsoleHandler : public logger::Handler {
  protected:
    void emit(const logger::Record& record) override {
        std::cerr << logger::level_name(record.level) << ": " << record.message << '\n';
    }
};
}  // namespace

SubcommandRegistration::SubcommandRegistration(std::string name, SubcommandFactory factory) {
    registry().emplace(std::move(name), std::move(factory));
}

}  // namespace vorn::launcher

int main(int argc, char** argv) {
    using namespace vorn;
    CLI::App app{"Assesses and prepares the in-place upgrade of an RPM-based server to Norvane."};
    app.set_version_flag("--version", std::string("vorn ") + VORN_VERSION);
    app.require_subcommand(0, 1);
    app.footer(launcher::launcher_exit_statuses());
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Show informational log lines on the terminal");
    int exit_status = 0;
    for (auto& [name, factory] : launcher::registry()) factory(app, exit_status);
    launcher::refuse_empty_values(app);

    // A refused argument is shown as given; a repository address in it keeps its password
    // to itself, as on every other line.
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        return runtime::mask_address(CLI::FailureMessage::simple(failed, error));
    });
    auto console = std::make_shared<launcher::ConsoleHandler>();
    app.parse_complete_callback([&] {
        console->set_level(verbose ? logger::Level::INFO : logger::Level::WARNING);
        logger::log().add_handler(console);
    });
    try {
        app.parse(argc, argv);
    } catch (const runtime::SystemExit& e) {
        // An orderly exit asked for deep inside an operation: returning from main() runs
        // the exit handlers and flushes buffered output.
        return e.status();
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::bad_alloc& e) {
        std::string command = "vorn";
        for (const CLI::App* subcommand : app.get_subcommands())
            command += " " + subcommand->get_name();
        const std::string line = launcher::out_of_memory_line(command, e);
        // The log file gets the line as well; the terminal gets it once, as every error.
        logger::log().remove_handler(console);
        logger::log().error("%s", line);
        std::cerr << "error: " << line << '\n';
        return launcher::kErrorStatus;
    } catch (const BaseCustomException& e) {
        std::cerr << "error: " << runtime::mask_secrets(e.what()) << '\n';
        return launcher::kErrorStatus;
    } catch (const std::exception& e) {
        std::cerr << "error: " << runtime::mask_secrets(e.what()) << '\n';
        return launcher::kErrorStatus;
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
    }
    return exit_status;
}
