#pragma once

#include <array>
#include <cstdint>

namespace Fm3
{

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), table-driven over
// bytes; the ids of the object stream. Start with StreamCrcBegin, feed the
// bytes in any number of pieces, and finish with StreamCrcEnd.
constexpr std::uint32_t StreamCrcBegin()
{
    return 0xFFFFFFFFu;
}

namespace StreamCrcParts
{

// Twenty tables: the first is the byte-at-a-time table, table k gives the
// effect of a byte followed by k zero bytes, so that up to twenty bytes (the
// last of them zeros when more than sixteen) are taken in one step with the
// same result as that many single steps.
constexpr int TableCount = 20;
// Pieces shorter than this are taken in one step.
constexpr int ShortLimit = 16;
using Tables = std::array<std::array<std::uint32_t, 256>, TableCount>;

constexpr Tables MakeTables()
{
    Tables tables{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        for (int k = 1; k < TableCount; ++k)
            tables[k][i] = tables[0][tables[k - 1][i] & 0xFFu] ^ (tables[k - 1][i] >> 8);
    }
    return tables;
}

inline constexpr Tables T = MakeTables();

// Four bytes as they stand in memory, the first in the lowest bits.
inline std::uint32_t Word(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The effect of the four bytes of x followed by `after` zero bytes.
inline std::uint32_t Step4(std::uint32_t x, int after)
{
    return T[after + 3][x & 0xFFu] ^ T[after + 2][(x >> 8) & 0xFFu] ^ T[after + 1][(x >> 16) & 0xFFu] ^
           T[after][x >> 24];
}

// At least four and fewer than sixteen bytes followed by `zeros` zero bytes
// (count + zeros at most TableCount) in one step: the zeros only move the
// bytes before them further from the end.
inline std::uint32_t UpdateThenZeros(std::uint32_t state, const unsigned char* bytes, int count, int zeros)
{
    const int total = count + zeros;
    std::uint32_t part = Step4(state ^ Word(bytes), total - 4);
    int k = 4;
    for (; count - k >= 4; k += 4)
        part ^= Step4(Word(bytes + k), total - k - 4);
    for (; k < count; ++k)
        part ^= T[total - 1 - k][bytes[k]];
    return part;
}

// Fewer than sixteen bytes in one step: four bytes at a time while four are
// left, each group with the zero bytes that follow it, the first group
// combined with the state (the steps are linear), then byte by byte.
inline std::uint32_t UpdateShort(std::uint32_t state, const unsigned char* bytes, int count)
{
    if (count >= 4)
        return UpdateThenZeros(state, bytes, count, 0);
    if (count > 0)
    {
        std::uint32_t part = state >> (8 * count);
        for (int k = 0; k < count; ++k)
            part ^= T[count - 1 - k][((state >> (8 * k)) ^ bytes[k]) & 0xFFu];
        return part;
    }
    return state;
}

// Sixteen bytes and more.
std::uint32_t UpdateLong(std::uint32_t state, const unsigned char* bytes, int count);

} // namespace StreamCrcParts

// The pieces of a record are mostly short: they are taken in line.
inline std::uint32_t StreamCrcUpdate(std::uint32_t state, const void* data, int count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (count < StreamCrcParts::ShortLimit)
        return StreamCrcParts::UpdateShort(state, bytes, count);
    return StreamCrcParts::UpdateLong(state, bytes, count);
}

constexpr std::uint32_t StreamCrcEnd(std::uint32_t state)
{
    return ~state;
}

// The whole CRC of one block.
inline std::uint32_t StreamCrc(const void* data, int count)
{
    return StreamCrcEnd(StreamCrcUpdate(StreamCrcBegin(), data, count));
}

} // namespace Fm3
