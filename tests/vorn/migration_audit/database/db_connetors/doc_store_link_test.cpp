/*
 * Tests DocStoreLink, which opens a file on enter() and gives its text through read_all(). A
 * missing file raises FileNotFoundError on entry. A directory raises OSError by the time its text
 * is read.
 */
#include "vorn/migration_audit/database/db_connetors/doc_store_link.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::doc_store_link {
namespace {

TEST(DocStoreLinkTest, OpensOnEntryAndRaisesTheOpenErrorUnchanged) {
    testkit::TempDir dir;
    testkit::write_file(dir / "a.json", "{\"k\": 1}");
    DocStoreLink link((dir / "a.json").string(), "r");
    EXPECT_EQ(link.enter().read_all(), "{\"k\": 1}");
    link.exit();
    DocStoreLink missing((dir / "b.json").string(), "r");
    EXPECT_THROW(missing.enter(), runtime::FileNotFoundError);
    DocStoreLink directory(dir.str(), "r");
    EXPECT_THROW(directory.enter().read_all(), runtime::OSError);
}

}  // namespace
}  // namespace vorn::doc_store_link
