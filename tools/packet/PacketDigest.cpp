/*
 * Gathers one record per file in a growing string and hashes that string when the text is asked
 * for. The ways to add a file all end in the same record layout, so the order of the calls changes
 * the result. Hex leaves the record as it is, and files may still be added afterwards.
 */
#include "tools/packet/PacketDigest.h"

#include "engine/foundation/codec/Sha256.h"

#include <limits>

namespace Fm3
{

namespace
{

void AppendLittleEndian(std::string& text, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>((value >> (8 * i)) & 0xff);
}

} // namespace

void PacketDigest::Add(const std::string& path, std::uint64_t size, const std::uint8_t* digest)
{
    // The length ahead of the path keeps the end of one field from being read as the start of the
    // next.
    AppendLittleEndian(record, path.size(), 4);
    record += path;
    AppendLittleEndian(record, size, 8);
    record.append(reinterpret_cast<const char*>(digest), DigestSize);
    ++files;
}

void PacketDigest::AddContent(const std::string& path, const void* data, std::size_t size)
{
    std::uint8_t digest[Sha256::DigestSize];
    Sha256::Compute(digest, data, size);
    Add(path, size, digest);
}

void PacketDigest::AddMissing(const std::string& path)
{
    // No file has this size: the hash cannot be one a release wrote.
    const std::uint8_t none[DigestSize] = {};
    Add(path, std::numeric_limits<std::uint64_t>::max(), none);
}

std::string PacketDigest::Hex() const
{
    std::uint8_t digest[Sha256::DigestSize] = {};
    // With no file added, the digest keeps its zeros instead of becoming the hash of empty data.
    if (files > 0)
        Sha256::Compute(digest, record.data(), record.size());
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace Fm3
