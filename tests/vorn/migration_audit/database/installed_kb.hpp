#pragma once
// Installs the sample knowledge base at the system's fixed knowledge-base root (inside the
// test sandbox only, where /etc/q7Norvane is throwaway) and configures the run for its
// source and destination distributions.
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/configs.hpp"

namespace vorn::testkit {

inline std::filesystem::path installed_kb() {
    return configs::DATABASE_PATH;
}

// Copies the sample tree to DATABASE_PATH and sets the run-wide attributes for it.
inline void install_sample_kb() {
    ASSERT_TRUE(in_sandbox()) << "the knowledge base is installed below /etc only in the sandbox";
    namespace fs = std::filesystem;
    fs::remove_all(installed_kb());
    fs::create_directories(installed_kb().parent_path());
    fs::copy(sample_kb(), installed_kb(), fs::copy_options::recursive);
    ASSERT_TRUE(
        shared_trait::shared_trait.set_config(kSampleSource, kSampleTarget, kSampleArch, false));
}

inline std::string installed_primary(const std::string& os) {
    return (installed_kb() / os / kSampleArch / "primary" / "primary.sqlite").string();
}
inline std::string installed_filelists(const std::string& os) {
    return (installed_kb() / os / kSampleArch / "filelists" / "filelists.sqlite").string();
}

}  // namespace vorn::testkit
