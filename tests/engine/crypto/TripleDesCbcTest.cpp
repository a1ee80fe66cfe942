/*
 * Checks triple DES in CBC mode, with padding, against OpenSSL. The chain starts from the
 * encrypted IV, so the oracle runs twice: ECB over the IV, then standard CBC with that result as
 * its IV. With its padding switched off, OpenSSL also shows the raw pad bytes of a ciphertext and
 * makes ciphertexts whose last bytes are chosen freely. Decryption returns 0 for success and 2 for
 * bad padding or a bad length, and its last argument selects whether the pad bytes are all
 * compared.
 */
#include "engine/crypto/TripleDesCbc.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace Fm3;

namespace
{

using Bytes = std::vector<std::uint8_t>;

ByteArray ToArray(const Bytes& bytes)
{
    ByteArray array;
    array.Assign(bytes.data(), static_cast<int>(bytes.size()));
    return array;
}

Bytes ToBytes(const ByteArray& array)
{
    return Bytes(array.GetArray(), array.GetArray() + array.GetQuantity());
}

Bytes Sequence(int length, int step)
{
    Bytes bytes(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * step + 3);
    return bytes;
}

// The oracle's triple DES: one cipher run over in, with or without padding.
Bytes OracleRun(const EVP_CIPHER* cipher, const std::uint8_t* key, const std::uint8_t* iv, const Bytes& in,
                bool encrypt, bool pad)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding can add a block of 8 bytes, so the output may be longer than the input; 16 leaves
    // room for that.
    Bytes out(in.size() + 16);
    int written = 0;
    int last = 0;
    EXPECT_EQ(EVP_CipherInit_ex(context, cipher, nullptr, key, iv, encrypt ? 1 : 0), 1);
    // The padding is set after the init, which sets up the context, and before any data. With it
    // off, the final call fails unless the input was whole blocks.
    EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0);
    EXPECT_EQ(EVP_CipherUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())), 1);
    // The final call delivers the block still held back, so it writes behind what the update
    // wrote, and the length is the sum of both.
    EXPECT_EQ(EVP_CipherFinal_ex(context, out.data() + written, &last), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// Standard DES-EDE3-CBC with the chain started from E(IV) instead of IV.
Bytes OracleEncrypt(const std::uint8_t* key, const std::uint8_t* iv, const Bytes& in)
{
    // The IV is exactly one block; with padding on, ECB would return 16 bytes instead of the 8
    // needed.
    const Bytes chainStart = OracleRun(EVP_des_ede3_ecb(), key, nullptr, Bytes(iv, iv + 8), true, false);
    return OracleRun(EVP_des_ede3_cbc(), key, chainStart.data(), in, true, true);
}

// The key is three DES keys of 8 bytes, the IV one block.
struct Keys
{
    std::uint8_t key[24];
    std::uint8_t iv[8];
};

Keys RandomKeys(std::mt19937& random)
{
    Keys keys;
    for (std::uint8_t& b : keys.key)
        b = static_cast<std::uint8_t>(random());
    for (std::uint8_t& b : keys.iv)
        b = static_cast<std::uint8_t>(random());
    return keys;
}

} // namespace

TEST(TripleDesCbc, PaddingLengthsAndTheOracle)
{
    std::mt19937 random(42);
    // The pad is 8 - length % 8, so from 1 to 8: length 13 gets 3 and becomes 16. Whole blocks get
    // a full block more, 8 becoming 16, so that the last byte is a pad length in all cases.
    struct Case
    {
        int length;
        int output;
        int pad;
    } cases[] = {{0, 8, 8}, {1, 8, 7}, {7, 8, 1}, {8, 16, 8}, {13, 16, 3}, {64, 72, 8}, {1000, 1008, 8}};
    for (const Case& c : cases)
    {
        const Keys keys = RandomKeys(random);
        const Bytes plain = Sequence(c.length, 5);
        ByteArray cipher;
        EXPECT_EQ(TripleDesCbcEncrypt(keys.key, keys.iv, ToArray(plain), cipher), 0);
        EXPECT_EQ(cipher.GetQuantity(), c.output) << c.length;
        EXPECT_EQ(ToBytes(cipher), OracleEncrypt(keys.key, keys.iv, plain)) << c.length;

        // The padding as the decryption sees it, with the chain of the
        // oracle: plain, then pad bytes of value pad.
        const std::uint8_t* key = keys.key;
        const Bytes chainStart =
            OracleRun(EVP_des_ede3_ecb(), key, nullptr, Bytes(keys.iv, keys.iv + 8), true, false);
        // Decrypting with padding off keeps the pad bytes in the output, where they can be
        // compared.
        const Bytes padded =
            OracleRun(EVP_des_ede3_cbc(), key, chainStart.data(), ToBytes(cipher), false, false);
        Bytes expected = plain;
        expected.insert(expected.end(), static_cast<std::size_t>(c.pad), static_cast<std::uint8_t>(c.pad));
        EXPECT_EQ(padded, expected) << c.length;

        // Well-formed padding must be accepted with and without the strict check.
        for (bool strict : {false, true})
        {
            ByteArray back;
            EXPECT_EQ(TripleDesCbcDecrypt(keys.key, keys.iv, cipher, back, strict), 0) << c.length;
            EXPECT_EQ(ToBytes(back), plain) << c.length;
        }
    }
}

TEST(TripleDesCbc, PacketsWithDifferentIvsStartFromDifferentChains)
{
    std::mt19937 random(3);
    const Keys keys = RandomKeys(random);
    const std::uint8_t first[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    const std::uint8_t second[8] = {0, 0, 0, 0, 0, 0, 0, 2};
    ByteArray a;
    ByteArray b;
    // Key and plaintext are the same in both calls, so only the IV can make the ciphertexts
    // differ.
    TripleDesCbcEncrypt(keys.key, first, ToArray(Sequence(16, 1)), a);
    TripleDesCbcEncrypt(keys.key, second, ToArray(Sequence(16, 1)), b);
    EXPECT_NE(ToBytes(a), ToBytes(b));
}

// Ciphertexts whose last plaintext byte is a chosen value: the oracle
// encrypts the chosen plaintext without padding.
TEST(TripleDesCbc, BadPaddingGivesTwoAndTheFullLength)
{
    std::mt19937 random(9);
    const Keys keys = RandomKeys(random);
    const Bytes chainStart =
        OracleRun(EVP_des_ede3_ecb(), keys.key, nullptr, Bytes(keys.iv, keys.iv + 8), true, false);
    // The last byte is the pad length and must be from 1 to 8, so 0, 9 and 0xFF fail either way
    // and all 16 bytes stay. Without strict only that byte counts: {7, 3} drops 3 bytes and leaves
    // 13. With strict the other pad bytes must have the same value, so the 7 makes it fail.
    struct Case
    {
        Bytes tail; // the last plaintext bytes; the rest is 'x'
        int lax;    // result without strict
        int strict; // result with strict
        int laxLength;
    } cases[] = {
        {{0}, 2, 2, 16},
        {{9}, 2, 2, 16},
        {{0xFF}, 2, 2, 16},
        {{1}, 0, 0, 15},
        {{7, 3}, 0, 2, 13}, // pad 3 whose other bytes are not 3
        {{3, 3, 3}, 0, 0, 13},
        {{8, 8, 8, 8, 8, 8, 8, 8}, 0, 0, 8},
        {{1, 8, 8, 8, 8, 8, 8, 8}, 0, 2, 8},
    };
    for (const Case& c : cases)
    {
        Bytes plain(16, 'x');
        // The tail overwrites the end of two whole blocks, so the plaintext stays at 16 bytes and
        // can be encrypted without padding.
        std::copy(c.tail.begin(), c.tail.end(), plain.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
        const ByteArray cipher =
            ToArray(OracleRun(EVP_des_ede3_cbc(), keys.key, chainStart.data(), plain, true, false));

        ByteArray lax;
        EXPECT_EQ(TripleDesCbcDecrypt(keys.key, keys.iv, cipher, lax, false), c.lax) << int(c.tail[0]);
        EXPECT_EQ(lax.GetQuantity(), c.laxLength) << int(c.tail[0]);
        // The decrypted bytes are there even when the result is 2, so a caller has to look at the
        // result and not at the length.
        EXPECT_EQ(Bytes(lax.GetArray(), lax.GetArray() + lax.GetQuantity()),
                  Bytes(plain.begin(), plain.begin() + c.laxLength));

        ByteArray strict;
        EXPECT_EQ(TripleDesCbcDecrypt(keys.key, keys.iv, cipher, strict, true), c.strict) << int(c.tail[0]);
        // A strict failure removes nothing: {7, 3} gives 13 bytes without strict but 16 with it.
        EXPECT_EQ(strict.GetQuantity(), c.strict == 0 ? c.laxLength : 16);
    }
}

TEST(TripleDesCbc, CiphertextNotWholeBlocksIsRejectedUnread)
{
    std::mt19937 random(5);
    const Keys keys = RandomKeys(random);
    // Length 0 belongs here too: even an empty plaintext encrypts to 8 bytes, so an empty
    // ciphertext is not valid.
    for (int length : {0, 1, 7, 12, 17})
    {
        ByteArray out;
        // Old content in the output must be gone after a rejection, or it could be taken for a
        // plaintext.
        out.Assign("stale", 5);
        EXPECT_EQ(TripleDesCbcDecrypt(keys.key, keys.iv, ToArray(Sequence(length, 3)), out, false), 2)
            << length;
        EXPECT_EQ(out.GetQuantity(), 0) << length;
    }
}

TEST(TripleDesCbc, InPlaceGivesTheSameBytes)
{
    std::mt19937 random(8);
    const Keys keys = RandomKeys(random);
    // 29 bytes grow to 32 with a pad of 3, so the buffer changes its size while it is also the
    // input, and shrinks back to 29 on decryption.
    const ByteArray plain = ToArray(Sequence(29, 11));
    ByteArray expected;
    TripleDesCbcEncrypt(keys.key, keys.iv, plain, expected);

    ByteArray buffer = plain;
    EXPECT_EQ(TripleDesCbcEncrypt(keys.key, keys.iv, buffer, buffer), 0);
    EXPECT_EQ(ToBytes(buffer), ToBytes(expected));
    EXPECT_EQ(TripleDesCbcDecrypt(keys.key, keys.iv, buffer, buffer, true), 0);
    EXPECT_EQ(ToBytes(buffer), ToBytes(plain));
}
