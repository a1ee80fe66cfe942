/*
 * Checks the texts that ProfileConfig derives from a player's input: two password digests and the
 * profile name made from a nickname. All are static calls on strings, so no system or document is
 * needed. Expected keyed digests are computed by a local helper, while the legacy ones are written
 * out.
 */
#include "game/settings/profile/ProfileConfig.h"

#include "engine/foundation/codec/Md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using Fm3::String;

namespace
{

// Gives two lowercase digits per byte, with a leading zero where needed: byte 0x0a becomes "0a".
// The 16 bytes make 32 characters.
std::string KeyedPasswordDigestOf(const std::string& bytes)
{
    unsigned char digest[16];
    Fm3::ComputeKeyedMd5(digest, bytes.data(), bytes.size());
    std::string hex;
    for (unsigned char byte : digest)
    {
        // Room for two digits and the terminating zero.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

bool IsPasswordDigestText(const String& text)
{
    // Checked first, so that the loop never reads past the end of a shorter text.
    if (text.GetLength() != 32)
        return false;
    for (int i = 0; i < 32; ++i)
    {
        const char c = text.GetText()[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

// The digests are of the password's UTF-8 bytes: the keyed one with the
// program's variant, the legacy one plain MD5.
TEST(ProfileDigests, BothDigestsAreOfThePasswordsUtf8Bytes)
{
    struct Case
    {
        std::u16string password;
        std::string utf8;
        const char* legacy;
    };
    const Case cases[] = {
        {u"", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {u"secret", "secret", "5eb65d433a752f20d1da4eb86c784c8a"},
        {u"Passw\u00F6rt", "Passw\xC3\xB6rt", "f8686e51d883b93aa859e7106f881176"},
        // Each unit of a surrogate pair becomes '?'; the password is not
        // dropped.
        {u"a\U0001F600", "a??", "dd59fecedd4c2bf8682c6cc05f051f53"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        const String digest = ProfileConfig::HashPassword(c.password);
        const String legacy = ProfileConfig::HashPasswordLegacy(c.password);
        EXPECT_TRUE(IsPasswordDigestText(digest)) << digest.GetText();
        EXPECT_TRUE(IsPasswordDigestText(legacy)) << legacy.GetText();
        EXPECT_NE(digest, legacy);
        EXPECT_STREQ(legacy.GetText(), c.legacy);
        // The helper hashes the expected UTF-8 bytes with the same function, so this checks the
        // conversion and the hex form.
        EXPECT_EQ(std::string(digest.GetText()), KeyedPasswordDigestOf(c.utf8));
    }
    EXPECT_NE(ProfileConfig::HashPassword(u""), String("00000000000000000000000000000000"));
    EXPECT_NE(ProfileConfig::HashPassword(u"secret"), ProfileConfig::HashPassword(u"Secret"));
}

TEST(ProfileDigests, ToProfileNameLowersTheUtf8NicknameByteByByte)
{
    struct Case
    {
        std::u16string nickname;
        const char* name;
    };
    // Only the letters A to Z change: U+00C4 keeps its bytes C3 84 while the "RGER" behind it is
    // lowered.
    const Case cases[] = {
        {u"", ""},
        {u"Anna", "anna"},
        {u"MiXeD_Case-9", "mixed_case-9"},
        // Bytes beyond ASCII stay as they are.
        {u"\u00C4RGER", "\xC3\x84rger"},
        {u"\u00DF\u00E4", "\xC3\x9F\xC3\xA4"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ProfileConfig::ToProfileName(c.nickname).GetText(), c.name) << c.name;
}
