#pragma once

#include <cstdint>
#include <cstring>

namespace Fm3
{

namespace ShortCopyDetail
{

// The first and the last word of the bytes, which may overlap.
template <typename Word>
inline void CopyEnds(char* to, const char* from, int count)
{
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + count - static_cast<int>(sizeof(Word)), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + count - static_cast<int>(sizeof(Word)), &tail, sizeof(Word));
}

} // namespace ShortCopyDetail

// Most names and type names are a few bytes long: up to this many are
// copied without a library call.
constexpr int ShortCopyLimit = 16;

// Copies count bytes, 0 <= count <= ShortCopyLimit.
inline void CopyShortBytes(char* to, const char* from, int count)
{
    if (count >= 8)
        ShortCopyDetail::CopyEnds<std::uint64_t>(to, from, count);
    else if (count >= 4)
        ShortCopyDetail::CopyEnds<std::uint32_t>(to, from, count);
    else
    {
        for (int i = 0; i < count; ++i)
            to[i] = from[i];
    }
}

} // namespace Fm3
