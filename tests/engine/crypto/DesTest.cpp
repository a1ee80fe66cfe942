/*
 * Checks DES and triple DES on 64-bit blocks. Encrypt and Decrypt turn a number into eight bytes,
 * run one block and turn it back; since a TripleDes can be passed as a Des&, the same helpers
 * serve both ciphers. Single DES is held against known vectors and OpenSSL first, and the triple
 * DES tests then build their expected values from it. The last test covers runs of several blocks
 * and what is left of an incomplete one.
 */
#include "engine/crypto/Des.h"
#include "engine/crypto/TripleDes.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstdint>
#include <cstring>
#include <random>

using namespace Fm3;

namespace
{

std::uint64_t Encrypt(Des& des, std::uint64_t block)
{
    std::uint8_t in[8];
    std::uint8_t out[8];
    Des::WriteBlock(block, in);
    des.EncryptBlock(in, out);
    return Des::ReadBlock(out);
}

std::uint64_t Decrypt(Des& des, std::uint64_t block)
{
    std::uint8_t in[8];
    std::uint8_t out[8];
    Des::WriteBlock(block, in);
    des.DecryptBlock(in, out);
    return Des::ReadBlock(out);
}

// Single DES of the oracle.
std::uint64_t OracleEncrypt(std::uint64_t key, std::uint64_t block)
{
    DES_cblock keyBytes;
    DES_cblock in;
    DES_cblock out;
    Des::WriteBlock(key, keyBytes);
    Des::WriteBlock(block, in);
    DES_key_schedule schedule;
    // The unchecked call is needed because random keys seldom have the odd parity in their bytes
    // that the checked one demands. DES itself ignores the parity bits.
    DES_set_key_unchecked(&keyBytes, &schedule);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    return Des::ReadBlock(out);
}

} // namespace

TEST(Des, PublishedVectors)
{
    struct Case
    {
        std::uint64_t key;
        std::uint64_t plain;
        std::uint64_t cipher;
    } cases[] = {
        {0x133457799BBCDFF1ull, 0x0123456789ABCDEFull, 0x85E813540F0AB405ull},
        {0x0E329232EA6D0D73ull, 0x8787878787878787ull, 0x0000000000000000ull},
        {0x0123456789ABCDEFull, 0x4E6F772069732074ull, 0x3FA40E8A984D4815ull}, // "Now is t"
        {0x0101010101010101ull, 0x8000000000000000ull, 0x95F8A5E5DD31D900ull},
        {0x8001010101010101ull, 0x0000000000000000ull, 0x95A8D72813DAA94Dull},
    };
    for (const Case& c : cases)
    {
        Des des;
        des.SetKey(c.key);
        EXPECT_EQ(Encrypt(des, c.plain), c.cipher) << std::hex << c.key;
        EXPECT_EQ(Decrypt(des, c.cipher), c.plain) << std::hex << c.key;
    }
}

TEST(Des, MatchesTheOracleOnRandomKeys)
{
    std::mt19937_64 random(20071205);
    for (int i = 0; i < 200; ++i)
    {
        const std::uint64_t key = random();
        const std::uint64_t plain = random();
        Des des;
        des.SetKey(key);
        const std::uint64_t cipher = Encrypt(des, plain);
        ASSERT_EQ(cipher, OracleEncrypt(key, plain)) << std::hex << key << " " << plain;
        ASSERT_EQ(Decrypt(des, cipher), plain);
    }
}

TEST(Des, TripleDesWithOneKeyThriceIsSingleDes)
{
    // Triple DES encrypts, decrypts and encrypts again. With one key the middle step undoes the
    // first, which leaves a single encryption.
    std::mt19937_64 random(7);
    for (int i = 0; i < 50; ++i)
    {
        const std::uint64_t key = random();
        std::uint8_t keys[24];
        for (int k = 0; k < 3; ++k)
            Des::WriteBlock(key, keys + 8 * k);
        TripleDes triple(keys);
        Des single;
        single.SetKey(key);
        const std::uint64_t plain = random();
        EXPECT_EQ(Encrypt(triple, plain), Encrypt(single, plain));
        // Any 64-bit value is a valid block to decrypt, so plain can serve as ciphertext here.
        EXPECT_EQ(Decrypt(triple, plain), Decrypt(single, plain));
    }
}

TEST(Des, TripleDesIsEncryptDecryptEncryptOfThreeKeys)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 50; ++i)
    {
        // The three keys lie one after the other in 24 bytes: k[0] at 0, k[1] at 8, k[2] at 16.
        // Being different, they also show a wrong order of keys.
        std::uint64_t k[3] = {random(), random(), random()};
        std::uint8_t keys[24];
        for (int j = 0; j < 3; ++j)
            Des::WriteBlock(k[j], keys + 8 * j);
        TripleDes triple(keys);
        Des d1, d2, d3;
        d1.SetKey(k[0]);
        d2.SetKey(k[1]);
        d3.SetKey(k[2]);
        const std::uint64_t plain = random();
        const std::uint64_t cipher = Encrypt(d3, Decrypt(d2, Encrypt(d1, plain)));
        EXPECT_EQ(Encrypt(triple, plain), cipher);
        EXPECT_EQ(Decrypt(triple, cipher), plain);
    }
}

TEST(Des, CodebookCoversWholeBlocksOnly)
{
    Des des;
    des.SetKey(0x0123456789ABCDEFull);
    // The result is length % 8 - 8: for 13 that is 5 - 8 = -3. A length of whole blocks gives -8,
    // not 0, and so does an empty input.
    struct Case
    {
        int length;
        int result;
    } cases[] = {{0, -8}, {5, -3}, {8, -8}, {13, -3}, {24, -8}};
    for (const Case& c : cases)
    {
        std::uint8_t in[24];
        std::uint8_t out[24];
        for (int i = 0; i < 24; ++i)
            in[i] = static_cast<std::uint8_t>(i * 13);
        // The 0xAA marks bytes not written: for length 13 only bytes 0 to 7 may change, and 8 to
        // 23 must keep the mark.
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(des.EncryptBlocks(in, out, c.length), c.result) << c.length;
        const int blocks = c.length / 8;
        for (int b = 0; b < blocks; ++b)
        {
            // Codebook mode has no chaining, so a block in a run must equal the same block
            // encrypted alone.
            std::uint8_t expected[8];
            des.EncryptBlock(in + 8 * b, expected);
            EXPECT_EQ(std::memcmp(out + 8 * b, expected, 8), 0) << c.length << " block " << b;
        }
        for (int i = blocks * 8; i < 24; ++i)
            EXPECT_EQ(out[i], 0xAA) << c.length << " byte " << i;

        // Only the whole blocks are compared, as the incomplete tail was neither encrypted nor
        // decrypted. For lengths 0 and 5 that is no byte at all.
        std::uint8_t back[24];
        EXPECT_EQ(des.DecryptBlocks(out, back, c.length), c.result);
        EXPECT_EQ(std::memcmp(back, in, static_cast<std::size_t>(blocks * 8)), 0) << c.length;
    }
}
