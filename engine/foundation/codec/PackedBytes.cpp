/*
 * Turns byte arrays and strings into length-prefixed bzip2 packets and back. Both packing calls go
 * through PackBuffer, which sets aside room for the worst case, writes the header and has bzip2
 * write behind it. UnpackBytes checks the header against GetUnpackLimit before it allocates, then
 * insists on exactly the stated length. Packing and unpacking both empty out first and fill it
 * only on success.
 */
#include "engine/foundation/codec/PackedBytes.h"

#include <bzlib.h>

#include <cmath>
#include <cstring>

namespace Fm3
{

namespace
{
const int headerLength = 5;
const std::uint32_t absoluteLimit = 64u << 20;
const std::uint32_t smallPacketAllowance = 1u << 20;
const std::uint32_t ratioLimit = 100;

// out must not be the array being packed, since emptying it zeroes the input. Even empty input
// gives a packet, so an empty out means failure.
void PackBuffer(ByteArray& out, const char* data, int length)
{
    out.SetQuantity(0);
    if (length < 0)
        return;
    // Room beyond the worst case of bzip2 (1 % plus 600 bytes).
    const double room = 800.0 + std::floor(1.2f * static_cast<float>(length));
    const double total = headerLength + room;
    // For 1000 input bytes room is 2000 and total 2005; a total beyond int could not be an array
    // size.
    if (total > 2147483647.0)
        return;
    ByteArray packed(static_cast<int>(total), 0);
    packed.SetQuantity(static_cast<int>(total));
    // A failed allocation leaves the quantity at 0 and shows here.
    if (packed.GetQuantity() != static_cast<int>(total))
        return;
    std::uint8_t* p = packed.GetArray();
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    p[0] = '1';
    p[1] = static_cast<std::uint8_t>(n);
    p[2] = static_cast<std::uint8_t>(n >> 8);
    p[3] = static_cast<std::uint8_t>(n >> 16);
    p[4] = static_cast<std::uint8_t>(n >> 24);

    // bzip2 refuses a null source even for length 0, so input without storage points here.
    char nothing = 0;
    // Capacity on entry, bytes written on return.
    unsigned int compressedLength = static_cast<unsigned int>(room);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(p + headerLength), &compressedLength,
                                                const_cast<char*>(data ? data : &nothing), n, 9, 0, 30);
    if (result != BZ_OK)
        return;
    out.Assign(p, headerLength + static_cast<int>(compressedLength));
}
} // namespace

void PackBytes(ByteArray& out, const ByteArray& data)
{
    PackBuffer(out, reinterpret_cast<const char*>(data.GetArray()), data.GetQuantity());
}

void PackString(ByteArray& out, const String& text)
{
    PackBuffer(out, text.GetText(), text.GetLength());
}

std::uint32_t GetUnpackLimit(int packedLength)
{
    // 5000 packed bytes give 500000, raised to 1048576; 1000000 give 100000000, cut to 67108864.
    const std::uint64_t byRatio =
        packedLength > 0 ? static_cast<std::uint64_t>(packedLength) * ratioLimit : 0;
    std::uint64_t limit = byRatio > smallPacketAllowance ? byRatio : smallPacketAllowance;
    if (limit > absoluteLimit)
        limit = absoluteLimit;
    return static_cast<std::uint32_t>(limit);
}

bool UnpackBytes(ByteArray& out, const void* packet, int packetLength)
{
    out.SetQuantity(0);
    const std::uint8_t* p = static_cast<const std::uint8_t*>(packet);
    // The length test comes first, so that p[0] to p[7] can be read.
    if (!p || packetLength <= 7 || p[0] != '1' || std::memcmp(p + headerLength, "BZh", 3) != 0)
        return false;
    const std::uint32_t stated = static_cast<std::uint32_t>(p[1]) | (static_cast<std::uint32_t>(p[2]) << 8) |
                                 (static_cast<std::uint32_t>(p[3]) << 16) |
                                 (static_cast<std::uint32_t>(p[4]) << 24);
    if (stated > GetUnpackLimit(packetLength))
        return false;

    // One byte more than stated for the terminator, so that an empty packet
    // has a buffer too. The decompression is bounded by the stated length: a
    // stream holding more fails instead of being cut, one holding less fails
    // as well.
    ByteArray data(static_cast<int>(stated) + 1, 0);
    data.SetQuantity(static_cast<int>(stated) + 1);
    if (data.GetQuantity() != static_cast<int>(stated) + 1)
        return false;
    unsigned int length = stated;
    const int result =
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(data.GetArray()), &length,
                                   const_cast<char*>(reinterpret_cast<const char*>(p + headerLength)),
                                   static_cast<unsigned int>(packetLength - headerLength), 0, 0);
    if (result != BZ_OK || length != stated)
        return false;
    data.GetArray()[stated] = 0;
    // Shrinking keeps the capacity, and the assignment below copies all of it, so the NUL reaches
    // out as well.
    data.SetQuantity(static_cast<int>(stated));
    out = data;
    return true;
}

} // namespace Fm3
