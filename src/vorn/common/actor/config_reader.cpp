/*
 * Reads single INI options from the upgrade configuration and turns them into checked settings.
 * get_item_value reads the whole file, parses it with IniFile and picks one option, and every
 * getter goes through it. Each getter then trims the value, splits it on ";" where it is a list,
 * and tests each entry with the path helpers before accepting it. Three getters first require a
 * readable regular file. Each rejection is logged and yields an empty string, an empty list or no
 * value instead of raising. The path tests at the end are textual and work on normalised absolute
 * paths.
 */
#include "vorn/common/actor/config_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/ini_file.hpp"
#include "vorn/common/actor/paths.hpp"
#include "vorn/common/actor/unique_fd.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// Allowed parent steps from an exclude directory up to "/"; see is_dir_depth_legal.
constexpr int kMaxExcludeDepth = 20;
// The only accepted values of check/check_level, compared exactly with what get_item_value
// returns.
const std::array<std::string, 2> kCheckLevels = {"high_impact", "low_impact"};

// get_item_value catches runtime::OSError from this open-and-read, so a missing or unreadable file
// turns into "" there.
std::string read_whole_file(const std::string& path) {
    const detail::UniqueFd file = detail::open_file(path, O_RDONLY);
    return detail::read_all(file.get(), path);
}

// The non-blank entries of a ";"-separated list, each trimmed.
std::vector<std::string> list_entries(const std::string& value) {
    // Example: " a ; ;b;" gives {"a", "b"}: blank pieces, including the one after a trailing ";",
    // are dropped.
    std::vector<std::string> entries;
    for (const auto& piece : runtime::split(value, ";")) {
        std::string entry = runtime::strip(piece);
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

// The log says "not found" for any OSError, permission errors included. IniFile::parse errors are
// not caught and reach the caller. An option with an empty value looks the same to callers as a
// missing one.
std::string get_item_value(const std::string& path, const std::string& item,
                           const std::string& option) {
    std::string text;
    try {
        text = read_whole_file(path);
    } catch (const runtime::OSError&) {
        logger::log().error("file %s not found", path);
        return "";
    }
    const IniFile config = IniFile::parse(text);
    if (!config.has_section(item)) {
        logger::log().debug("section %s not exist", item);
        return "";
    }
    const auto value = config.get(item, option);
    if (!value) {
        logger::log().debug("option %s not exist", option);
        return "";
    }
    return *value;
}

bool is_file_readable(const std::string& path) {
    return is_regular_file(path) && ::access(path.c_str(), R_OK) == 0;
}

std::string get_store_path(const std::string& vorn_conf) {
    // Checks run in order: readable file, non-empty option, then the trimmed value must be an
    // existing absolute directory, then its normalised first component is tested against
    // FORBIDDEN_STORE_PATH.
    if (!is_file_readable(vorn_conf)) {
        logger::log().error("path %s isn't readable", vorn_conf);
        return "";
    }
    const std::string value = get_item_value(vorn_conf, "backup", "store_path");
    if (value.empty()) {
        logger::log().error("failed to find backup store path");
        return "";
    }
    const std::string store_path = runtime::strip(value);
    if (!path_exists(store_path) || !is_directory(store_path) || !is_absolute(store_path)) {
        logger::log().error("store path is not exist or illegal");
        return "";
    }
    const std::string normalised = normalise_path(store_path);
    const std::string first = first_component(normalised);
    // Prefix test: a first component that begins with any listed path is refused, so a store path
    // under /etc fails while one under /var or /opt passes.
    for (const auto& forbidden : FORBIDDEN_STORE_PATH) {
        if (first.starts_with(forbidden)) {
            logger::log().error("store path can't be in backup dir");
            return "";
        }
    }
    return normalised;
}

std::vector<std::string> get_back_up_directory(const std::string& vorn_conf) {
    if (!is_file_readable(vorn_conf)) {
        logger::log().error("path %s isn't readable", vorn_conf);
        return {};
    }
    const std::string value = get_item_value(vorn_conf, "backup", "backup_dir");
    if (value.empty()) {
        logger::log().error("backup dir can't be null");
        return {};
    }
    std::vector<std::string> directories;
    // One bad entry discards the whole list, not just that entry; accepted entries keep their
    // written order and duplicates are kept.
    for (const auto& entry : list_entries(value)) {
        if (!path_exists(entry) || !is_absolute(entry)) {
            logger::log().error("back up dir %s error", entry);
            return {};
        }
        directories.push_back(normalise_path(entry));
    }
    // Each DEFAULT_BACK_UP_DIR entry must be present as a whole entry; a subdirectory such as
    // /usr/lib does not count for /usr.
    for (const auto& required : DEFAULT_BACK_UP_DIR) {
        if (std::find(directories.begin(), directories.end(), required) == directories.end()) {
            logger::log().error("default dir %s not in back up dirs", required);
            return {};
        }
    }
    return directories;
}

// There is no readability check here: an unreadable file gives "" from get_item_value and thus an
// empty list. A rejected entry returns only the entries accepted before it, so order in the file
// matters.
std::vector<std::string> get_exclude_directory(const std::string& vorn_conf) {
    std::vector<std::string> directories;
    const std::string value = get_item_value(vorn_conf, "backup", "exclude_dir");
    if (value.empty()) return directories;
    for (const auto& entry : list_entries(value)) {
        // Checks run as: absolute and existing, depth, then an exact match of the first component
        // against FORBIDDEN_EXCLUDE_PATH, unlike the prefix test for the store path.
        if (!is_absolute(entry) || !path_exists(entry)) {
            logger::log().error("exclude dir %s error", entry);
            return directories;
        }
        std::string normalised = normalise_path(entry);
        if (!is_dir_depth_legal(normalised)) {
            logger::log().error("20 levels and below of exclude dir is allowed");
            return directories;
        }
        const std::string first = first_component(normalised);
        if (std::find(FORBIDDEN_EXCLUDE_PATH.begin(), FORBIDDEN_EXCLUDE_PATH.end(), first) !=
            FORBIDDEN_EXCLUDE_PATH.end()) {
            logger::log().error("exclude dir can not be in %s", first);
            return directories;
        }
        directories.push_back(std::move(normalised));
    }
    return directories;
}

// Walks up with parent_directory: "/a/b" reaches "/" after two steps. A path with 20 components
// needs exactly 20 steps and passes; one with 21 fails.
bool is_dir_depth_legal(const std::string& dir_name) {
    std::string current = dir_name;
    for (int step = 0; step < kMaxExcludeDepth; ++step) {
        current = parent_directory(current);
        if (current == "/") return true;
    }
    return false;
}

bool is_sub_directory(const std::string& sub_path, const std::string& parent_path) {
    const std::string sub = runtime::strip(sub_path);
    const std::string parent = runtime::strip(parent_path);
    // Textual only: "/data2" is not below "/data", because the character after the prefix must be
    // '/'. Index parent.size() is in range because sub is longer than parent once equality is
    // ruled out.
    if (!sub.starts_with(parent)) return false;
    if (sub == parent) return true;
    return sub[parent.size()] == '/';
}

bool is_store_path_excluded(const std::string& store_path,
                            const std::vector<std::string>& exclude_dir) {
    // True when store_path equals or lies below any exclude entry; an empty list gives false.
    return std::any_of(exclude_dir.begin(), exclude_dir.end(), [&](const std::string& excluded) {
        return is_sub_directory(store_path, excluded);
    });
}

std::optional<std::string> get_check_level(const std::string& vorn_conf) {
    if (!is_file_readable(vorn_conf)) {
        logger::log().error("path %s isn't readable", vorn_conf);
        return std::nullopt;
    }
    const std::string level = get_item_value(vorn_conf, "check", "check_level");
    if (!level.empty() &&
        std::find(kCheckLevels.begin(), kCheckLevels.end(), level) != kCheckLevels.end())
        return level;
    // Reached both for a missing option (logged as "[]") and for an unknown value.
    logger::log().error("check level [%s] error", level);
    return std::nullopt;
}

std::optional<std::string> get_cmdline(const std::string& vorn_conf) {
    const std::string value = get_item_value(vorn_conf, "cmdline", "cmdline_value");
    // The blank test uses the trimmed value, but the value is returned untrimmed.
    if (runtime::strip(value).empty()) return std::nullopt;
    return value;
}

}  // namespace vorn::actor
