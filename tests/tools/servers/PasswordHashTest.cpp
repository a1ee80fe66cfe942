#include "tools/servers/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

using Fm3::PasswordHash;

// A stored form opens with the text it was made of and with no other; each
// has a salt of its own; an empty form, a plain digest and a form whose
// parts were changed open with nothing.
TEST(PasswordHashTest, AStoredFormOpensOnlyWithItsOwnText)
{
    const std::string digest = "0123456789abcdef0123456789abcdef";
    const std::string stored = PasswordHash::Make(digest);
    ASSERT_TRUE(PasswordHash::IsStored(stored)) << stored;
    EXPECT_EQ(stored.find(digest), std::string::npos);
    EXPECT_NE(PasswordHash::Make(digest), stored) << "no salt of its own";
    EXPECT_EQ(PasswordHash::Stored(stored), stored);
    EXPECT_EQ(PasswordHash::Make(""), "");

    std::string otherHash = stored;
    otherHash.back() = otherHash.back() == '0' ? '1' : '0';
    std::string otherSalt = stored;
    otherSalt[otherSalt.find('$', 14) + 1] ^= 1;
    const struct
    {
        const char* what;
        std::string stored;
        std::string secret;
        bool opens;
    } cases[] = {
        {"its own text", stored, digest, true},
        {"its own text again", stored, digest, true},
        {"another text", stored, "fedcba9876543210fedcba9876543210", false},
        {"its text cut", stored, digest.substr(1), false},
        {"an empty text", stored, "", false},
        {"an empty form", "", "", false},
        {"a plain digest", digest, digest, false},
        {"a changed hash", otherHash, digest, false},
        {"a changed salt", otherSalt, digest, false},
        {"no parts", "pbkdf2-sha256$", digest, false},
        {"no iterations", "pbkdf2-sha256$$00$00", digest, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordHash::Matches(c.stored, c.secret), c.opens) << c.what;
}
