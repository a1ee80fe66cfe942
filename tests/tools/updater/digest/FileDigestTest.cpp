/*
 * Compares the SHA-256 of the same bytes, taken from memory and from a file, with OpenSSL's, then
 * covers paths that lead to no file and a null digest.
 */
#include "tools/updater/digest/FileDigest.h"

#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

using namespace Fm3;

namespace
{

// The hex text comes from DigestToHex, so comparing with this oracle checks the hash, while the
// literals in the table pin the formatting.
std::string OpenSslHex(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return DigestToHex(digest).GetText();
}

} // namespace

TEST(FileDigest, KnownVectorsOfFilesAndBuffersMatchOpenSsl)
{
    struct Case
    {
        const char* name;
        std::string data;
        // Null where no literal is given: that row, 4096 * 2 + 17 = 8209 bytes, is compared with
        // OpenSSL alone.
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"no bytes", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"across read pieces", std::string(4096 * 2 + 17, 'q'), nullptr},
    };
    const std::string folder = MakeTempDirectory("digest-");
    ASSERT_FALSE(folder.empty());
    for (const Case& c : cases)
    {
        const std::string oracle = OpenSslHex(c.data);
        if (c.expected)
        {
            EXPECT_EQ(oracle, c.expected) << c.name;
        }
        EXPECT_STREQ(DigestToHex(Sha256Buffer(c.data.data(), c.data.size())).GetText(), oracle.c_str())
            << c.name;
        // Every row writes the same path, so the empty row has to replace a million bytes.
        const std::string path = folder + "/file";
        ASSERT_TRUE(WriteFileText(path, c.data));
        EXPECT_STREQ(DigestToHex(Sha256File(path.c_str())).GetText(), oracle.c_str()) << c.name;
    }
}

TEST(FileDigest, MissingFileNoPathAndNoDigest)
{
    const std::string folder = MakeTempDirectory("digest-");
    EXPECT_EQ(Sha256File((folder + "/missing").c_str()), nullptr);
    // Unlike a missing file, a null or empty path gives a digest, not null: it prints as 64 zeros,
    // a null one as a single 0.
    EXPECT_STREQ(DigestToHex(Sha256File(nullptr)).GetText(), std::string(64, '0').c_str());
    EXPECT_STREQ(DigestToHex(Sha256File("")).GetText(), std::string(64, '0').c_str());
    EXPECT_STREQ(DigestToHex(nullptr).GetText(), "0");
}
