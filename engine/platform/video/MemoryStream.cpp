/*
 * Serves reads from a block of memory through the stream interface. Read copies from the current
 * position and advances it, and Seek moves it. Both keep it between 0 and the size, which Read's
 * subtraction of the position from the size relies on.
 */
#include "engine/platform/video/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Fm3
{

namespace
{
// Read at the end of the data.
constexpr HRESULT endOfData = 38;
} // namespace

// A negative count gives an empty stream: -5 becomes size 0, and the first Read reports the end of
// the data.
MemoryStream::MemoryStream(const void* bytes, std::int32_t byteCount)
    : data(static_cast<const std::uint8_t*>(bytes)), size(std::max(byteCount, 0))
{
}

HRESULT MemoryStream::Read(void* buffer, std::uint32_t count, std::uint32_t* countRead)
{
    if (position < size)
    {
        // Cuts the request to what is left: with size 10, position 8 and count 5, n is 2.
        // Comparing in 64 bits keeps a large unsigned count from turning negative.
        const auto n = static_cast<std::uint32_t>(
            std::min<std::int64_t>(count, static_cast<std::int64_t>(size) - position));
        if (n > 0)
            std::memcpy(buffer, data + position, n);
        if (countRead != nullptr)
            *countRead = n;
        position += static_cast<std::int32_t>(n);
        return S_OK;
    }
    if (countRead != nullptr)
        *countRead = 0;
    return endOfData;
}

HRESULT MemoryStream::Write(const void*, std::uint32_t, std::uint32_t*)
{
    return E_NOTIMPL;
}

HRESULT MemoryStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition)
{
    // Only the low 32 bits of the offset count.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset & 0xFFFFFFFF));
    // Held in 64 bits so that the sums below cannot wrap before the range check. With size 10, an
    // offset of -3 from the end gives 7.
    std::int64_t target = 0;
    switch (origin)
    {
    case STREAM_SEEK_SET:
        target = low;
        break;
    case STREAM_SEEK_CUR:
        target = static_cast<std::int64_t>(position) + low;
        break;
    case STREAM_SEEK_END:
        target = static_cast<std::int64_t>(size) + low;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // A position outside the data is refused; the position stays.
    if (target < 0 || target > size)
        return STG_E_INVALIDFUNCTION;
    position = static_cast<std::int32_t>(target);
    if (newPosition != nullptr)
        *newPosition = static_cast<std::uint64_t>(position);
    return S_OK;
}

HRESULT MemoryStream::Stat(STATSTG* stat, std::uint32_t)
{
    if (stat == nullptr)
        return E_INVALIDARG;
    stat->cbSize = static_cast<std::uint32_t>(size);
    return S_OK;
}

HRESULT CreateMemoryStream(const void* data, std::int32_t size, IStream** stream)
{
    *stream = new (std::nothrow) MemoryStream(data, size);
    return S_OK;
}

} // namespace Fm3
