/*
 * Holds RSA keys through OpenSSL and turns the text of an opening line into a session key.
 * ReadSessionKey cuts the text out, SixBitDecode makes bytes of it, DecryptBlock undoes the RSA
 * step, and the key is copied from the result. Key() picks the pair for decrypting and for the hex
 * getters alike, so the public numbers match the private key until MakeOwn replaces the pair.
 */
#include "tools/servers/MuxKeyPair.h"

#include "engine/network/mux/MuxFrame.h"

#include <cstring>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace Fm3
{

namespace
{

EVP_PKEY* NewKey()
{
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(1024));
}

// The test key pair, made once per process.
EVP_PKEY* TestKey()
{
    // Initialised on first use, once even when several threads call; a failed attempt leaves null
    // for the rest of the process.
    static EVP_PKEY* key = NewKey();
    return key;
}

std::string KeyNumberHex(EVP_PKEY* key, const char* name)
{
    // Null makes OpenSSL allocate the number, so both it and the hex string are freed here. The
    // exponent 65537 comes out as "010001".
    BIGNUM* number = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key, name, &number) != 1)
        return {};
    char* hex = BN_bn2hex(number);
    std::string text = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

int SixBitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    if (c == '.')
        return 62;
    if (c == '-')
        return 63;
    return -1;
}

} // namespace

MuxKeyPair::~MuxKeyPair()
{
    EVP_PKEY_free(own);
}

bool MuxKeyPair::MakeOwn()
{
    EVP_PKEY* key = NewKey();
    if (!key)
        return false;
    EVP_PKEY_free(own);
    own = key;
    return true;
}

EVP_PKEY* MuxKeyPair::Key() const
{
    return own ? own : TestKey();
}

bool MuxKeyPair::IsUsable() const
{
    return Key() != nullptr;
}

std::string MuxKeyPair::GetExponentHex() const
{
    return KeyNumberHex(Key(), OSSL_PKEY_PARAM_RSA_E);
}

std::string MuxKeyPair::GetModulusHex() const
{
    return KeyNumberHex(Key(), OSSL_PKEY_PARAM_RSA_N);
}

bool MuxKeyPair::SixBitDecode(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::uint32_t bits = 0;
    int held = 0;
    for (char c : text)
    {
        const int v = SixBitValue(c);
        if (v < 0)
            return false;
        // Older bits run off the top without harm, since just the low held bits count. "40" gives
        // 000100 000000: the upper eight bits make 0x10 and four stay held. Bits left over at the
        // end are dropped.
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8)
        {
            held -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return true;
}

bool MuxKeyPair::DecryptBlock(const std::uint8_t* in, std::vector<std::uint8_t>& out) const
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(Key(), nullptr);
    if (!context)
        return false;
    out.assign(128, 0);
    // Holds the room in out on entry and the bytes written on return.
    std::size_t length = out.size();
    const bool done = EVP_PKEY_decrypt_init(context) == 1 &&
                      EVP_PKEY_CTX_set_rsa_padding(context, RSA_NO_PADDING) == 1 &&
                      EVP_PKEY_decrypt(context, out.data(), &length, in, 128) == 1 && length == 128;
    EVP_PKEY_CTX_free(context);
    return done;
}

bool MuxKeyPair::ReadSessionKey(const std::string& line, std::uint8_t* key, std::vector<std::uint8_t>* block) const
{
    const std::size_t star = line.find("&*");
    // Searching from the mark skips blanks before it. A text of 171 characters carries 1026 bits:
    // 128 bytes and two spare bits.
    const std::size_t end = line.find(' ', star == std::string::npos ? 0 : star);
    if (star == std::string::npos || end == std::string::npos)
        return false;
    std::vector<std::uint8_t> cipher;
    if (!SixBitDecode(line.substr(star + 2, end - star - 2), cipher) || cipher.size() != 128)
        return false;
    std::vector<std::uint8_t> plain;
    if (!DecryptBlock(cipher.data(), plain))
        return false;
    if (block)
        *block = plain;
    // The key lies left-aligned in the 127-byte field under the top byte.
    std::memcpy(key, plain.data() + 1, MuxFrame::SessionKeyLength);
    return true;
}

} // namespace Fm3
