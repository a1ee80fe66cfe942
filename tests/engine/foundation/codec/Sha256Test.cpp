/*
 * Compares the incremental SHA-256 with OpenSSL's over many lengths and ways of cutting the input,
 * and checks that a hasher can be used again after Final. The whole suite is run twice, with the
 * portable block function forced and with the processor's extensions allowed. Digests are compared
 * as hex text, so a mismatch prints readably.
 */
#include "engine/foundation/codec/Sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using Fm3::Sha256;

namespace
{

std::string HexOf(const std::uint8_t* digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < Sha256::DigestSize; ++i)
    {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

std::string OpenSslHex(const std::vector<std::uint8_t>& data)
{
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(data.data(), data.size(), digest);
    return HexOf(digest);
}

// The digest of data fed in pieces of the given size (0: at once).
std::string OursHex(const std::vector<std::uint8_t>& data, std::size_t piece)
{
    Sha256 sha;
    if (piece == 0)
        sha.Update(data.data(), data.size());
    // The last piece is cut to what is left: 65 bytes in pieces of 64 give updates of 64 and 1.
    // Empty data gives no Update at all, only Final.
    for (std::size_t at = 0; piece > 0 && at < data.size(); at += piece)
        sha.Update(data.data() + at, std::min(piece, data.size() - at));
    std::uint8_t digest[Sha256::DigestSize];
    sha.Final(digest);
    return HexOf(digest);
}

// Runs the body with the portable block function and, where the processor
// has them, with its SHA extensions.
class Sha256BothWays : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The switch is static, not part of a hasher, so TearDown has to reset it or later tests
        // would inherit this choice; gtest runs TearDown after a skip too.
        Sha256::ForcePortable(GetParam());
        if (!GetParam() && !Sha256::UsesCpuExtensions())
            GTEST_SKIP() << "no SHA extensions on this processor";
    }
    void TearDown() override { Sha256::ForcePortable(false); }
};

} // namespace

TEST_P(Sha256BothWays, LengthsAroundTheBlockAndPaddingEdgesMatchOpenSsl)
{
    std::mt19937 random(7);
    // Padding adds at least 9 bytes, a 0x80 and an 8-byte length: 55 + 9 just fills one block of
    // 64, while 56 spills into a second. 119 and 120 repeat that edge one block later.
    for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 1000u, 70000u})
    {
        std::vector<std::uint8_t> data(length);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        const std::string expected = OpenSslHex(data);
        for (std::size_t piece : {0u, 1u, 7u, 64u, 100u})
            EXPECT_EQ(OursHex(data, piece), expected) << "length " << length << " piece " << piece;
    }
}

TEST_P(Sha256BothWays, FinalStartsOver)
{
    Sha256 sha;
    std::uint8_t first[Sha256::DigestSize];
    std::uint8_t second[Sha256::DigestSize];
    sha.Update("abc", 3);
    sha.Final(first);
    // No reset comes in between: Final itself must restore the start state, or the second digest
    // would still cover the first message.
    sha.Update("abc", 3);
    sha.Final(second);
    EXPECT_EQ(HexOf(first), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(HexOf(second), HexOf(first));
}

INSTANTIATE_TEST_SUITE_P(BlockFunction, Sha256BothWays, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Portable" : "CpuExtensions";
                         });
