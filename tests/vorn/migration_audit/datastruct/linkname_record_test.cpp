/*
 * Tests `LinknameRecord`: its three members start as null, and `add_symbol` sets the ELF name,
 * symbol list and required libraries together, keeping duplicate symbols as given.
 */
#include "vorn/migration_audit/datastruct/linkname_record.hpp"

#include <gtest/gtest.h>

namespace vorn::linkname_record {
namespace {

TEST(LinknameRecord, StartsNullAndAddSymbolSetsAllThreeInOrder) {
    LinknameRecord record;
    EXPECT_EQ(runtime::dumps(record.to_json()),
              R"({"elf_name": null, "elf_symbol": null, "require_so": null})");

    record.add_symbol("/usr/bin/tool", Json::array({"dlopen", "dlopen"}),
                      Json::array({"libdl.so.2"}));
    EXPECT_EQ(
        runtime::dumps(record.to_json()),
        R"({"elf_name": "/usr/bin/tool", "elf_symbol": ["dlopen", "dlopen"], "require_so": ["libdl.so.2"]})");
}

}  // namespace
}  // namespace vorn::linkname_record
