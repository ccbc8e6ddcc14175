#pragma once
// The world the software analysis reads, set up inside the test sandbox only: the sample
// knowledge base with the facade checked, and the standard-library list at its installed
// place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/database/installed_kb.hpp"
#include "vorn/migration_audit/tool/configs.hpp"

namespace vorn::testkit {

inline std::filesystem::path stdlib_list_path() {
    return std::filesystem::path(configs::CONFIG_PATH) / "python" / "stdlib";
}

// Puts the list the build wrote where an installation puts it.
inline void install_stdlib_list() {
    ASSERT_TRUE(in_sandbox())
        << "the standard-library list is written below /etc only in the sandbox";
    std::filesystem::create_directories(stdlib_list_path().parent_path());
    std::filesystem::copy_file(built_stdlib_list(), stdlib_list_path(),
                               std::filesystem::copy_options::overwrite_existing);
}

// A list of exactly these lines, for tests that want to see the filter at work.
inline void write_stdlib_list(const std::string& lines) {
    ASSERT_TRUE(in_sandbox());
    std::filesystem::create_directories(stdlib_list_path().parent_path());
    write_file(stdlib_list_path(), lines);
}

#ifdef VORN_SAMPLE_KB
// The sample knowledge base installed and configured, and the one facade checked, as the
// compatibility check does before it asks the knowledge base anything.
inline void install_sample_kb_and_check() {
    install_sample_kb();
    store_broker_relay::store_broker_relay
        .get_db_handler_obj(store_broker_relay::StoreBrokerRelay::local_db)
        .check();
}
#endif

}  // namespace vorn::testkit
