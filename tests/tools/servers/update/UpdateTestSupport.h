#pragma once

// Test support of the update host: plain HTTP/1.0 exchanges over a socket,
// the public operation of OpenSSL over a stored version file, and opening a
// stored archive.

#include "../LoopbackClient.h"
#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/codec/PackedBytes.h"
#include "engine/platform/TempDirectory.h"
#include "tools/servers/update/UpdatePublisher.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace UpdateTest
{

// One HTTP answer split into status, Content-Length (-1 without) and body.
struct Answer
{
    int status = 0;
    long length = -1;
    std::string body;
    bool reset = false; // the connection ended with an error
};

inline Answer Split(const std::string& whole)
{
    Answer answer;
    const std::size_t end = whole.find("\r\n\r\n");
    if (whole.compare(0, 9, "HTTP/1.0 ") != 0 || end == std::string::npos)
        return answer;
    answer.status = std::atoi(whole.c_str() + 9);
    const std::string header = whole.substr(0, end + 2);
    const std::size_t at = header.find("Content-Length: ");
    if (at != std::string::npos)
        answer.length = std::atol(header.c_str() + at + 16);
    answer.body = whole.substr(end + 4);
    return answer;
}

// Sends the request and reads the answer to the close, or up to limit bytes
// (then closes first).
inline Answer Exchange(int port, const std::string& request, std::size_t limit = 64u << 20)
{
    const RawAnswer raw = ExchangeRaw(port, request, limit);
    if (!raw.connected)
        return Answer{};
    Answer answer = Split(raw.bytes);
    answer.reset = raw.reset;
    return answer;
}

inline Answer Get(int port, const std::string& target, std::size_t limit = 64u << 20)
{
    return Exchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", limit);
}

inline std::string Base64Decode(const std::string& text)
{
    std::string bytes(text.size(), '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return {};
    bytes.resize(static_cast<std::size_t>(length));
    // EVP_DecodeBlock counts the bytes of '=' padding as zeros.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        bytes.pop_back();
    return bytes;
}

// The fields of an SSH-format public-key blob: type name, exponent, modulus.
inline std::vector<std::string> BlobFields(const std::string& blob)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at + 4 <= blob.size())
    {
        const std::size_t length =
            (static_cast<std::size_t>(static_cast<unsigned char>(blob[at])) << 24) |
            (static_cast<std::size_t>(static_cast<unsigned char>(blob[at + 1])) << 16) |
            (static_cast<std::size_t>(static_cast<unsigned char>(blob[at + 2])) << 8) |
            static_cast<std::size_t>(static_cast<unsigned char>(blob[at + 3]));
        if (length > blob.size() - at - 4)
            break;
        fields.push_back(blob.substr(at + 4, length));
        at += 4 + length;
    }
    return fields;
}

// Opens a stored version file with OpenSSL's RSA public operation, without
// padding, block by block: each block read little-endian, its result's low
// 127 bytes (little-endian) appended. The key comes from the updater's key
// text. False when the key or a block does not open.
inline bool OpenStored(const std::string& keyText, const std::string& stored, std::string& opened,
                       std::vector<std::uint8_t>* topBytes = nullptr)
{
    const std::vector<std::string> fields = BlobFields(Base64Decode(keyText));
    if (fields.size() != 3 || fields[0] != "ssh-rsa")
        return false;
    BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(fields[1].data()),
                          static_cast<int>(fields[1].size()), nullptr);
    BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(fields[2].data()),
                          static_cast<int>(fields[2].size()), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* make = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    bool good = make && EVP_PKEY_fromdata_init(make) > 0 &&
                EVP_PKEY_fromdata(make, &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
    EVP_PKEY_CTX* recover = good ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    good = recover && EVP_PKEY_verify_recover_init(recover) > 0 &&
           EVP_PKEY_CTX_set_rsa_padding(recover, RSA_NO_PADDING) > 0 && stored.size() % 128 == 0;
    opened.clear();
    for (std::size_t at = 0; good && at < stored.size(); at += 128)
    {
        unsigned char in[128];
        std::reverse_copy(stored.begin() + static_cast<long>(at),
                          stored.begin() + static_cast<long>(at) + 128, in);
        unsigned char out[128];
        std::size_t length = sizeof out;
        good = EVP_PKEY_verify_recover(recover, out, &length, in, sizeof in) > 0 && length == 128;
        std::reverse(out, out + 128);
        opened.append(reinterpret_cast<const char*>(out), 127);
        if (topBytes)
            topBytes->push_back(out[127]);
    }
    EVP_PKEY_CTX_free(recover);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(make);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return good;
}

inline std::string Packed(const std::string& text)
{
    Fm3::ByteArray plain;
    plain.SetQuantity(static_cast<int>(text.size()));
    std::copy(text.begin(), text.end(), plain.GetArray());
    Fm3::ByteArray packed;
    Fm3::PackBytes(packed, plain);
    return std::string(reinterpret_cast<const char*>(packed.GetArray()),
                       static_cast<std::size_t>(packed.GetQuantity()));
}

inline bool Unpacked(const std::string& packed, std::string& text)
{
    Fm3::ByteArray out;
    if (!Fm3::UnpackBytes(out, packed.data(), static_cast<int>(packed.size())))
        return false;
    text.assign(reinterpret_cast<const char*>(out.GetArray()), static_cast<std::size_t>(out.GetQuantity()));
    return true;
}

// The version text inside a stored version file; empty when it does not open.
inline std::string VersionTextOf(const std::string& keyText, const std::string& stored)
{
    std::string opened;
    std::string text;
    if (!OpenStored(keyText, stored, opened) || !Unpacked(opened, text))
        return {};
    return text;
}

// The raw data inside a stored archive: descrambled with its name, the u32
// raw length and the bzip2 stream unpacked. False when it does not open.
inline bool OpenArchive(const std::string& archiveName, std::string stored, std::string& raw)
{
    Fm3::ScrambleData(Fm3::String(archiveName.c_str()), stored.data(), static_cast<int>(stored.size()));
    if (stored.size() < 7 || stored.compare(4, 3, "BZh") != 0)
        return false;
    return Unpacked("1" + stored, raw);
}

inline std::uint32_t Little32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// One key pair for the whole test program, made at its first use.
inline const Fm3::UpdatePublisher& SharedPublisher()
{
    static const Fm3::UpdatePublisher publisher;
    return publisher;
}

} // namespace UpdateTest
