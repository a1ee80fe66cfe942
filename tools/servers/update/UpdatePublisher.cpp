/*
 * Makes an RSA key pair, turns version text into 128-byte blocks under its private half, and
 * writes the public half as one line of Base64. The constructor fills the key numbers, the
 * big-endian strings and the ready flag; GetPublicKeyText and StorePacked check that flag and
 * return an empty string without it. Store only packs the text and leaves the arithmetic to
 * StorePacked.
 */
#include "tools/servers/update/UpdatePublisher.h"

#include "engine/foundation/codec/PackedBytes.h"
#include "tools/servers/ByteText.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Fm3
{

// Kept behind a pointer so the header needs no OpenSSL types. Either number may stay null after a
// failed start; BN_free and BN_clear_free accept that.
struct UpdatePublisher::Key
{
    BIGNUM* n = nullptr;
    BIGNUM* d = nullptr;
};

namespace
{

// The length goes first, high byte first: "ssh-rsa" becomes 0, 0, 0, 7 and then its seven
// characters.
void PutField(std::string& blob, const std::string& field)
{
    const auto length = static_cast<std::uint32_t>(field.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        blob.push_back(static_cast<char>((length >> shift) & 0xff));
    blob += field;
}

std::string BigEndian(const BIGNUM* number)
{
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

} // namespace

UpdatePublisher::UpdatePublisher() : key(new Key)
{
    EVP_PKEY* pair = EVP_RSA_gen(1024);
    BIGNUM* e = nullptr;
    // Each call allocates its number, and the chain stops at the first failure. The size check
    // matters to StorePacked: a 128-byte n is larger than any 127-byte piece, and a piece not
    // below n would not come back from the public operation.
    if (pair && EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_N, &key->n) &&
        EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_D, &key->d) &&
        EVP_PKEY_get_bn_param(pair, OSSL_PKEY_PARAM_RSA_E, &e) && BN_num_bytes(key->n) == BlockBytes)
    {
        exponent = BigEndian(e);
        modulus = BigEndian(key->n);
        ready = true;
    }
    BN_free(e);
    EVP_PKEY_free(pair);
}

UpdatePublisher::~UpdatePublisher()
{
    BN_free(key->n);
    BN_clear_free(key->d);
    delete key;
}

std::string UpdatePublisher::GetPublicKeyText() const
{
    if (!ready)
        return {};
    std::string blob;
    PutField(blob, "ssh-rsa");
    PutField(blob, exponent);
    PutField(blob, modulus);
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // writes but does not count. With a 3-byte exponent the blob is 11 + 7 + 132 = 150 bytes, so
    // 201 are reserved and 200 kept.
    std::string text(4 * ((blob.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string UpdatePublisher::Store(const std::string& text) const
{
    const ByteArray plain = ToByteArray(text);
    ByteArray packed;
    PackBytes(packed, plain);
    if (packed.GetQuantity() == 0)
        return {};
    return StorePacked(std::string(reinterpret_cast<const char*>(packed.GetArray()),
                                   static_cast<std::size_t>(packed.GetQuantity())));
}

std::string UpdatePublisher::StorePacked(const std::string& packed) const
{
    std::string stored;
    if (!ready)
        return stored;
    BN_CTX* context = BN_CTX_new();
    BIGNUM* m = BN_new();
    BIGNUM* c = BN_new();
    unsigned char block[BlockBytes];
    for (std::size_t at = 0; at < packed.size(); at += PieceBytes)
    {
        // 300 packed bytes give pieces of 127, 127 and 46, and so 384 stored bytes.
        const std::size_t length = std::min<std::size_t>(PieceBytes, packed.size() - at);
        BN_lebin2bn(reinterpret_cast<const unsigned char*>(packed.data() + at), static_cast<int>(length), m);
        // Padding to the full block keeps later blocks at multiples of 128 when c is short. A
        // failure drops the blocks already made, so no partial form is returned.
        if (!BN_mod_exp(c, m, key->d, key->n, context) || BN_bn2lebinpad(c, block, BlockBytes) != BlockBytes)
        {
            stored.clear();
            break;
        }
        stored.append(reinterpret_cast<const char*>(block), BlockBytes);
    }
    BN_free(c);
    BN_free(m);
    BN_CTX_free(context);
    return stored;
}

} // namespace Fm3
