/*
 * Builds public key texts and checks what LoadUpdateKey makes of them. A fresh RSA pair supplies
 * the exponent and modulus, PutField lays them behind a type name as length-prefixed fields, and
 * Base64 turns the blob into the text to load. One text is intact; the others are empty or spoilt
 * in one field, and the expected result tells where loading stopped: 1 at the type, 2 at the
 * exponent, 3 at the modulus.
 */
#include "tools/updater/key/UpdateKey.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

using Bytes = std::vector<std::uint8_t>;

// A key pair made for the test: the big-endian exponent and modulus.
struct GeneratedKey
{
    Bytes exponent;
    Bytes modulus;
};

// Leaves the fields empty when OpenSSL fails, which the size assertions of the test catch.
// BN_num_bytes counts no leading zero bytes, so a 1024-bit modulus takes exactly 128.
GeneratedKey Generate()
{
    GeneratedKey key;
    EVP_PKEY* pair = EVP_RSA_gen(1024);
    if (!pair)
        return key;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_N, &n) && EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_E, &e))
    {
        key.modulus.resize(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, key.modulus.data());
        key.exponent.resize(static_cast<std::size_t>(BN_num_bytes(e)));
        BN_bn2bin(e, key.exponent.data());
    }
    BN_free(n);
    BN_free(e);
    EVP_PKEY_free(pair);
    return key;
}

// The length is given apart from the field, so a blob can claim more bytes than follow. It goes
// out big-endian: 7 becomes 0, 0, 0, 7.
void PutField(Bytes& blob, const Bytes& field, std::uint32_t length)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        blob.push_back(static_cast<std::uint8_t>(length >> shift));
    blob.insert(blob.end(), field.begin(), field.end());
}

void PutField(Bytes& blob, const Bytes& field)
{
    PutField(blob, field, static_cast<std::uint32_t>(field.size()));
}

std::string Base64(const Bytes& blob)
{
    // Four characters for each three bytes begun, plus the closing zero EVP_EncodeBlock writes,
    // which the resize below cuts off.
    std::string text(4 * ((blob.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), blob.data(),
                                       static_cast<int>(blob.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

const Bytes TypeName = {'s', 's', 'h', '-', 'r', 's', 'a'};

} // namespace

TEST(UpdateKey, LoadsAGeneratedKeyAndRefusesDamagedFields)
{
    const GeneratedKey key = Generate();
    ASSERT_EQ(key.modulus.size(), 128u);
    ASSERT_EQ(key.exponent.size(), 3u);

    Bytes good;
    PutField(good, TypeName);
    PutField(good, key.exponent);
    PutField(good, key.modulus);
    // The fields take 4 + 7, 4 + 3 and 4 + 128 bytes, 150 in all, so the text is 200 characters
    // without padding.
    ASSERT_EQ(Base64(good).size(), 200u);

    Bytes typeTooLong;
    PutField(typeTooLong, TypeName, 1000);
    Bytes typeTopBit;
    // Negative when read as a signed 32-bit number, so a signed comparison with the bytes left
    // would let it pass.
    PutField(typeTopBit, TypeName, 0x80000007u);
    Bytes exponentTooLong; // the length runs past the end
    PutField(exponentTooLong, TypeName);
    PutField(exponentTooLong, key.exponent, 500);
    Bytes exponentFiveBytes;
    PutField(exponentFiveBytes, TypeName);
    // The value 0x01000001 would fit one 32-bit digit; it is the field's length that gets it
    // refused.
    PutField(exponentFiveBytes, Bytes{0, 1, 0, 0, 1});
    PutField(exponentFiveBytes, key.modulus);
    Bytes modulusCut;
    PutField(modulusCut, TypeName);
    PutField(modulusCut, key.exponent);
    PutField(modulusCut, Bytes(key.modulus.begin(), key.modulus.begin() + 100), 128);
    Bytes modulusLeadingZero; // 129 bytes, as some writers give a number with its top bit set
    PutField(modulusLeadingZero, TypeName);
    PutField(modulusLeadingZero, key.exponent);
    Bytes padded{0};
    padded.insert(padded.end(), key.modulus.begin(), key.modulus.end());
    PutField(modulusLeadingZero, padded);

    struct Case
    {
        const char* name;
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"generated key", Base64(good), 0},
        {"no text", "", 1},
        {"type length past the end", Base64(typeTooLong), 1},
        {"type length with the top bit", Base64(typeTopBit), 1},
        {"exponent length past the end", Base64(exponentTooLong), 2},
        {"5-byte exponent", Base64(exponentFiveBytes), 2},
        {"modulus cut short", Base64(modulusCut), 3},
        {"129-byte modulus", Base64(modulusLeadingZero), 3},
    };
    for (const Case& c : cases)
    {
        UpdateKey loaded;
        // A stale count, so that a refused load is seen to reset it to 0.
        loaded.modulusCount = 99;
        EXPECT_EQ(LoadUpdateKey(c.text.c_str(), loaded), c.result) << c.name;
        if (c.result != 0)
        {
            EXPECT_EQ(loaded.modulusCount, 0) << c.name;
            continue;
        }
        EXPECT_EQ(loaded.exponentCount, 1);
        EXPECT_EQ(loaded.modulusCount, 32);
        const std::uint32_t exponent =
            (std::uint32_t{key.exponent[0]} << 16) | (std::uint32_t{key.exponent[1]} << 8) | key.exponent[2];
        EXPECT_EQ(loaded.exponent[0], exponent);
        // Digit 0 is the least significant: the modulus's last four bytes.
        for (int digit = 0; digit < 32; ++digit)
        {
            // Digit 31 starts at 124 - 4 * 31 = 0, the modulus's most significant bytes.
            const std::uint8_t* p = key.modulus.data() + 124 - 4 * digit;
            const std::uint32_t expected = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                           (std::uint32_t{p[2]} << 8) | p[3];
            EXPECT_EQ(loaded.modulus[digit], expected) << "digit " << digit;
        }
    }
}
