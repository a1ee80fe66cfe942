/*
 * Checks plain MD5 against published vectors and OpenSSL, and the keyed digest against fixed
 * results. Both run through the same Init, Update and Final calls and differ in the transform
 * passed in, which has its own table of step constants. One test therefore runs the shared
 * transform with MD5's table and expects MD5's digest, which ties down everything but the
 * constants. The table test and the golden digests then cover the constants themselves. Digests
 * are compared as lower-case hex, so a failure prints readable text.
 */
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/core/BuildConfig.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{
std::string Hex(const unsigned char digest[16])
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        // The high half of each byte comes first, so 0xd4 is written as "d4".
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

std::string Md5Hex(const std::string& data)
{
    unsigned char digest[16];
    ComputeMd5(digest, data.data(), data.size());
    return Hex(digest);
}

std::string KeyedHex(const std::string& data)
{
    unsigned char digest[16];
    ComputeKeyedMd5(digest, data.data(), data.size());
    return Hex(digest);
}

// The keyed digest's transform with MD5's own constants put back.
void KeyedTransformWithMd5Constants(std::uint32_t state[4], const unsigned char block[64])
{
    Md5TransformWith(state, block, Md5StepConstants);
}

std::vector<unsigned char> RandomBytes(std::mt19937& random, std::size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}
} // namespace

TEST(Md5, Rfc1321Suite)
{
    const struct
    {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, MatchesOpenSslOnRandomBuffersWholeAndInPieces)
{
    std::mt19937 random(7);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 130; ++n)
        lengths.push_back(n); // every position of the padding around one and two blocks
    lengths.insert(lengths.end(), {1000, 4095, 4096, 100000});
    for (std::size_t n : lengths)
    {
        const std::vector<unsigned char> data = RandomBytes(random, n);
        unsigned char expected[16];
        // An assertion, because expected would stay uninitialised if OpenSSL failed, and the
        // comparisons below would mean nothing.
        ASSERT_EQ(EVP_Digest(data.data(), n, expected, nullptr, EVP_md5(), nullptr), 1);

        unsigned char whole[16];
        ComputeMd5(whole, data.data(), n);
        EXPECT_EQ(Hex(whole), Hex(expected)) << "length " << n;

        // The same bytes fed in uneven pieces.
        Md5Context context;
        Md5Init(context);
        std::size_t done = 0;
        while (done < n)
        {
            // A piece is 0 to 96 bytes long, so empty updates, pieces within a block and pieces
            // across a block border all occur. For length 0 the loop does not run, and Final alone
            // has to give the digest.
            const std::size_t piece = std::min<std::size_t>(n - done, random() % 97);
            Md5Update(context, data.data() + done, piece, &Md5Transform);
            done += piece;
        }
        unsigned char pieces[16];
        // Final gets the same transform as Update, since the padded last block still has to go
        // through it.
        Md5Final(pieces, context, &Md5Transform);
        EXPECT_EQ(Hex(pieces), Hex(expected)) << "length " << n << " in pieces";
    }
}

TEST(Md5, FinalZeroesTheContext)
{
    Md5Context context;
    Md5Init(context);
    Md5Update(context, "abc", 3, &Md5Transform);
    unsigned char digest[16];
    Md5Final(digest, context, &Md5Transform);
    const Md5Context zero{};
    // The whole context is compared, not just its state words, so input left in the buffer would
    // show. A context needs Md5Init again before it can be reused.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(context)), 0);
}

TEST(KeyedMd5, DiffersFromMd5OnlyInTheStepConstants)
{
    std::mt19937 random(11);
    // Padding needs one marker byte and eight length bytes: 55 + 1 + 8 fills a block of 64
    // exactly, while 56 bytes spill into a second block.
    for (std::size_t n : {0u, 3u, 55u, 56u, 64u, 65u, 1000u})
    {
        const std::vector<unsigned char> data = RandomBytes(random, n);
        Md5Context context;
        Md5Init(context);
        Md5Update(context, data.data(), n, &KeyedTransformWithMd5Constants);
        unsigned char swapped[16];
        Md5Final(swapped, context, &KeyedTransformWithMd5Constants);
        unsigned char md5[16];
        ComputeMd5(md5, data.data(), n);
        EXPECT_EQ(Hex(swapped), Hex(md5)) << "length " << n;
    }
}

TEST(KeyedMd5, TableIsOurOwn)
{
    for (int i = 0; i < 64; ++i)
    {
        for (int j = 0; j < 64; ++j)
        {
            // Each keyed constant is compared with all 64 of MD5's, not only the one at its own
            // index, so a reordered copy of MD5's table would fail as well.
            EXPECT_NE(KeyedMd5StepConstants[i], Md5StepConstants[j]) << i << ", " << j;
            if (i != j)
            {
                EXPECT_NE(KeyedMd5StepConstants[i], KeyedMd5StepConstants[j]) << i << ", " << j;
            }
        }
    }
}

// Shared with the server and the updater: these must never change.
TEST(KeyedMd5, GoldenDigests)
{
    std::string kilobyte;
    // The values 0 to 255 four times over: 16 full blocks, so the padding takes a block of its
    // own.
    for (int i = 0; i < 1024; ++i)
        kilobyte += static_cast<char>(i & 0xFF);
    const struct
    {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "6514b5fb7624990ab7857f679a8deaba"},
        {"abc", "b9865b2f55c86080ae41949b461e6ce2"},
        {"The quick brown fox jumps over the lazy dog", "239371526cee043d38e2d9bb10bc964c"},
        {kilobyte, "5194c8f1f96104bda08b3ab75c64638f"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(KeyedHex(c.data), c.digest) << "length " << c.data.size();
        // The hex helper answers empty input with zeros rather than the digest of no bytes, so the
        // empty case is checked through KeyedHex only.
        if (!c.data.empty())
        {
            EXPECT_STREQ(ComputeKeyedMd5Hex(c.data.data(), c.data.size()).GetText(), c.digest);
        }
    }
}

TEST(KeyedMd5, HexOfNoInputIsAllZeros)
{
    const std::string zeros(32, '0');
    EXPECT_EQ(ComputeKeyedMd5Hex(nullptr, 0).GetText(), zeros);
    // A null pointer gives the zeros even with a length of 5, so the length alone must not lead to
    // a read.
    EXPECT_EQ(ComputeKeyedMd5Hex(nullptr, 5).GetText(), zeros);
    EXPECT_EQ(ComputeKeyedMd5Hex("abc", 0).GetText(), zeros);
}
