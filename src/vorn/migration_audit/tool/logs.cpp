/*
 * Sets up the rotating log file of a run on the process-wide logger. add_log_file_handler creates
 * LOG_DIR when it is absent and builds one fixed prefix from client_address, the effective user id
 * and the run's uuid. It then attaches a RotatingFileHandler whose formatter places that prefix
 * between each record's time and its level name, and finally resets the log file's mode.
 */
#include "vorn/migration_audit/tool/logs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "vorn/logger/rotating_file_handler.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::logs {

// Bound once, during static initialization, to logger::log(), so every use of LOG in the process
// reaches the same logger object.
Logger& LOG = logger::log();

std::string client_address() {
    const char* connection = std::getenv("SSH_CONNECTION");
    if (!connection || !*connection) return "UNKNOWN";
    const auto fields = runtime::split(connection);
    // SSH_CONNECTION normally holds client address, client port, server address and server port;
    // any other field count is reported as "UNKNOWN" rather than guessed at.
    return fields.size() == 4 ? fields[0] : "UNKNOWN";
}

Logger& add_log_file_handler(Logger& log_object, const std::string& uuid_str) {
    namespace fs = std::filesystem;
    const std::string log_dir = configs::LOG_DIR;
    if (!fs::exists(log_dir)) {
        fs::create_directories(log_dir);
        fs::permissions(log_dir, static_cast<fs::perms>(configs::DIR_MODE));
    }
    const std::string log_path = runtime::path_join(log_dir, configs::MIGRATION_AUDIT_LOG_FILE_NAME);
    // Computed once when the handler is attached, so a later change to SSH_CONNECTION or the
    // effective uid does not reach lines written through this handler.
    const std::string prefix = " - Client_IP:" + client_address() + " - USER_ID:" + std::to_string(::geteuid()) +
                               " - UUID:" + uuid_str + " - ";
    auto handler = std::make_shared<logger::RotatingFileHandler>(
        log_path, configs::LOG_SIZE_LIMIT, configs::LOG_BACKUP_COUNT, [prefix](const logger::Record& record) {
            return logger::format_time(record.created) + prefix + logger::level_name(record.level) + " - " +
                   record.message;
        });
    handler->set_level(configs::Q7_LOG_LEVEL);
    log_object.add_handler(handler);
    // Skipped when the file does not exist yet; a failing chmod raises the operating-system error
    // named after the log path.
    if (fs::exists(log_path) && ::chmod(log_path.c_str(), configs::FILE_MODE) != 0) {
        runtime::raise_os_error(errno, log_path);
    }
    return log_object;
}

}  // namespace vorn::logs
