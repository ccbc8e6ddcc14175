#include "vorn/runtime/address_mask.hpp"

#include <gtest/gtest.h>

namespace vorn::runtime {
namespace {

struct MaskCase {
    std::string text;
    std::string masked;
};

TEST(AddressMask, HidesEveryPasswordAndNothingElse) {
    const MaskCase cases[] = {
        // A password with a character that the address syntax reserves.
        {"downloading http://alice:S3cr/etPW1@host/repo/repodata/repomd.xml ...",
         "downloading http://alice:******@host/repo/repodata/repomd.xml ..."},
        {"http://alice:S3cr?etPW1@host/repo", "http://alice:******@host/repo"},
        {"http://alice:S3cr#etPW1@host/repo", "http://alice:******@host/repo"},
        {"https://alice:S3cr@etPW1@host:8443/repo", "https://alice:******@host:8443/repo"},
        {"http://alice:a/b?c#d@e@host", "http://alice:******@host"},
        {"http://alice:p%2Fw@host/r", "http://alice:******@host/r"},
        {"http://alice:@host/r", "http://alice:******@host/r"},
        // The places an address shows up in: a command line, a list, a message.
        {"Command timeout : ['wget', '-q', 'http://alice:S3cr/et@host/r/x', '-O', '/d/x']",
         "Command timeout : ['wget', '-q', 'http://alice:******@host/r/x', '-O', '/d/x']"},
        {"http://a:p/1@h1/r,https://b:p?2@h2/r, file:///srv/r",
         "http://a:******@h1/r,https://b:******@h2/r, file:///srv/r"},
        {"from http://a:p#1@h1/r to http://b:p@2@h2/r\tand ftp://c:p3@h3",
         "from http://a:******@h1/r to http://b:******@h2/r\tand ftp://c:******@h3"},
        {"repository source \"http://alice:S3cr/et@host\" is neither",
         "repository source \"http://alice:******@host\" is neither"},
        {"{\"http://a:p/1@h/r\": \"/out/source/x\"}",
         "{\"http://a:******@h/r\": \"/out/source/x\"}"},
        {"wget: http://alice:S3cr/et@host/r\nhttp://bob:x/y@other/r\n",
         "wget: http://alice:******@host/r\nhttp://bob:******@other/r\n"},
        // Nothing to hide.
        {"http://host/repo", "http://host/repo"},
        {"http://host:8080/repo, https://mirror/repo",
         "http://host:8080/repo, https://mirror/repo"},
        {"http://alice@host/repo", "http://alice@host/repo"},
        {"http://alice@host:8080/repo", "http://alice@host:8080/repo"},
        {"http://host/a@b and http://host:80/x", "http://host/a@b and http://host:80/x"},
        {"file:///srv/repo:1/x", "file:///srv/repo:1/x"},
        {"no address: user:pw@host", "no address: user:pw@host"},
        {"http://", "http://"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(mask_address(text), masked) << text;
}

TEST(AddressMask, PasswordSpanEndsAtTheLastAtSignBeforeTheEnd) {
    const std::string address = "http://alice:a@b/c@host/x@y";
    const auto whole = find_password(address, 7, address.size());
    ASSERT_TRUE(whole);
    EXPECT_EQ(address.substr(whole->colon + 1, whole->at - whole->colon - 1), "a@b/c@host/x");
    const auto first = find_password(address, 7, address.find("/x"));
    ASSERT_TRUE(first);
    EXPECT_EQ(address.substr(first->colon + 1, first->at - first->colon - 1), "a@b/c");
    EXPECT_FALSE(find_password("http://alice@host:1/", 7, 20));
    EXPECT_FALSE(find_password("http://host/", 7, 12));
    EXPECT_FALSE(find_password("http://a:b@h", 7, 7));
}

}  // namespace
}  // namespace vorn::runtime
