#include "vorn/runtime/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {
namespace {

TEST(Sha256, KnownDigestsAcrossBlockBoundaries) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits in the first padded block.
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FileDigestMatchesTheChecksumProgram) {
    testkit::TempDir dir;
    std::string content;
    for (int i = 0; i < 70000; ++i) content += static_cast<char>(i * 7 + i / 13);
    testkit::write_file(dir / "with blank", content);
    EXPECT_EQ(sha256_file((dir / "with blank").string()), sha256_hex(content));

    Sha256 pieces;
    for (std::size_t at = 0; at < content.size(); at += 63)
        pieces.update(std::string_view(content).substr(at, 63));
    EXPECT_EQ(pieces.hexdigest(), sha256_hex(content));

    EXPECT_THROW(sha256_file((dir / "missing").string()), FileNotFoundError);
}

}  // namespace
}  // namespace vorn::runtime
