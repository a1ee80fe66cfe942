#pragma once

// Test support of the crash report: the log as the game writes it (UTF-16,
// little-endian), and the address taken apart again: its query values, and
// the log part decoded back (percent, Base64, unpacked, UTF-8).

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/PackedBytes.h"

#include <openssl/evp.h>

#include <string>

namespace CrashTest
{

// UTF-16 little-endian bytes of the text (no byte-order mark).
inline std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// UTF-8 of a text of the Basic Multilingual Plane.
inline std::string Utf8(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text)
    {
        if (c < 0x80)
        {
            bytes += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

inline std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size())
        {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

// The value of key in the address's query ("" when it is missing).
inline std::string QueryValue(const std::string& address, const std::string& key)
{
    for (const std::string& separator : {std::string("?"), std::string("&")})
    {
        const std::size_t at = address.find(separator + key + "=");
        if (at == std::string::npos)
            continue;
        const std::size_t from = at + separator.size() + key.size() + 1;
        const std::size_t end = address.find('&', from);
        return address.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return {};
}

// The log part of the address as the page reads it: percent-decoded, Base64
// decoded (OpenSSL), unpacked, taken as UTF-8. "<undecodable>" when a step
// fails.
inline std::string DecodeLogPart(const std::string& part)
{
    const std::string base64 = PercentDecode(part);
    std::string packed(base64.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(packed.data()),
                                       reinterpret_cast<const unsigned char*>(base64.data()),
                                       static_cast<int>(base64.size()));
    if (length < 0)
        return "<undecodable>";
    packed.resize(static_cast<std::size_t>(length));
    for (std::size_t i = base64.size(); i > 0 && base64[i - 1] == '='; --i)
        packed.pop_back();
    Fm3::ByteArray raw;
    if (!Fm3::UnpackBytes(raw, packed.data(), static_cast<int>(packed.size())))
        return "<undecodable>";
    return std::string(reinterpret_cast<const char*>(raw.GetArray()), static_cast<std::size_t>(raw.GetQuantity()));
}

// 32 lower-case hex digits of the MD5 of text (OpenSSL).
inline std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

} // namespace CrashTest
