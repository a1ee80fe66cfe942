#include "UpdateTestSupport.h"

#include "tools/servers/update/UpdatePublisher.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;
using namespace UpdateTest;

namespace
{

// Bytes that do not repeat, so that a block written at the wrong place shows.
std::string Counting(std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xff));
    return bytes;
}

} // namespace

TEST(UpdatePublisher, PublicKeyTextIsTheSshBlobOfTheKey)
{
    const UpdatePublisher& publisher = SharedPublisher();
    ASSERT_TRUE(publisher.IsReady());
    const std::string text = publisher.GetPublicKeyText();
    ASSERT_EQ(text.size(), 200u);
    const std::vector<std::string> fields = BlobFields(Base64Decode(text));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "ssh-rsa");
    EXPECT_EQ(fields[1], publisher.GetExponent());
    EXPECT_EQ(fields[2], publisher.GetModulus());
    ASSERT_EQ(fields[2].size(), 128u);
    EXPECT_NE(static_cast<unsigned char>(fields[2][0]) & 0x80, 0)
        << "a 1024-bit modulus without a leading zero";
    EXPECT_LE(fields[1].size(), 4u);
}

TEST(UpdatePublisher, EveryPublisherMakesAKeyOfItsOwn)
{
    const UpdatePublisher other;
    ASSERT_TRUE(other.IsReady());
    EXPECT_NE(other.GetModulus(), SharedPublisher().GetModulus());
    // The other key does not open what the shared one stored.
    const std::string stored = SharedPublisher().Store("MagicVersionFile\r\n");
    EXPECT_EQ(VersionTextOf(other.GetPublicKeyText(), stored), "");
    EXPECT_EQ(VersionTextOf(SharedPublisher().GetPublicKeyText(), stored), "MagicVersionFile\r\n");
}

// Packed lengths around the 127-byte stride: one 128-byte block per started
// piece, and OpenSSL's public operation gives each piece back in the low 127
// bytes of its block, the top byte 0, the rest of the last piece zeros.
TEST(UpdatePublisher, StoredBlocksOpenWithThePublicOperationAtThe127ByteStride)
{
    const UpdatePublisher& publisher = SharedPublisher();
    struct Case
    {
        std::size_t packed;
        std::size_t stored;
    };
    for (const Case c : {Case{1, 128}, Case{126, 128}, Case{127, 128}, Case{128, 256}, Case{254, 256},
                         Case{255, 384}, Case{300, 384}, Case{2000, 2048}})
    {
        SCOPED_TRACE(c.packed);
        const std::string packed = Counting(c.packed);
        const std::string stored = publisher.StorePacked(packed);
        ASSERT_EQ(stored.size(), c.stored);
        std::string opened;
        std::vector<std::uint8_t> top;
        ASSERT_TRUE(OpenStored(publisher.GetPublicKeyText(), stored, opened, &top));
        ASSERT_EQ(opened.size(), c.stored / 128 * 127);
        EXPECT_TRUE(opened.compare(0, packed.size(), packed) == 0);
        EXPECT_EQ(opened.substr(packed.size()), std::string(opened.size() - packed.size(), '\0'));
        EXPECT_EQ(top, std::vector<std::uint8_t>(c.stored / 128, 0));
    }
}

TEST(UpdatePublisher, StoredVersionFileOpensToThePackedFormOfItsText)
{
    const UpdatePublisher& publisher = SharedPublisher();
    // A text without repeats whose packed form is 300 bytes: three blocks.
    // Packed sizes jump by a few bytes, so several texts are tried.
    std::string text;
    for (std::uint32_t seed = 1; seed < 100 && text.empty(); ++seed)
    {
        std::string source;
        std::uint32_t state = seed;
        for (int i = 0; i < 220; ++i)
        {
            state = state * 1103515245u + 12345u;
            source.push_back(static_cast<char>(state >> 16));
        }
        for (std::size_t length = 170; length <= source.size() && text.empty(); ++length)
        {
            if (Packed(source.substr(0, length)).size() == 300)
                text = source.substr(0, length);
        }
    }
    ASSERT_FALSE(text.empty());
    const std::string packed = Packed(text);
    const std::string stored = publisher.Store(text);
    ASSERT_EQ(stored.size(), 384u);
    std::string opened;
    ASSERT_TRUE(OpenStored(publisher.GetPublicKeyText(), stored, opened));
    EXPECT_TRUE(opened.compare(0, 300, packed) == 0);
    std::string back;
    ASSERT_TRUE(Unpacked(opened, back));
    EXPECT_EQ(back, text);
}
