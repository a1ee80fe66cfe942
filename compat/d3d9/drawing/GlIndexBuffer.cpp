/*
 * Holds the indices in a GlBufferStore made for GL_ELEMENT_ARRAY_BUFFER, passes locking on to it,
 * and scans its bytes for the largest index of a range.
 */
#include "compat/d3d9/drawing/GlIndexBuffer.h"

#include <GL/glext.h>

#include <cstring>

namespace Fm3
{

GlIndexBuffer::GlIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : store(length, usage, pool, GL_ELEMENT_ARRAY_BUFFER), format(format)
{
}

HRESULT GlIndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return store.Lock(offset, size, data, flags);
}

HRESULT GlIndexBuffer::Unlock()
{
    return store.Unlock();
}

std::uint32_t GlIndexBuffer::MaxIndex(UINT first, UINT count) const
{
    // An empty range answers 0, the same as a range holding nothing but zeros.
    std::uint32_t largest = 0;
    const std::uint8_t* bytes = store.GetBytes();
    if (format == D3DFMT_INDEX16)
    {
        for (UINT i = first; i < first + count; ++i)
        {
            // Copying avoids reading raw bytes through a pointer of another type. Index 3 of a
            // 16-bit buffer starts at byte 6.
            std::uint16_t value;
            std::memcpy(&value, bytes + 2 * static_cast<std::size_t>(i), 2);
            largest = value > largest ? value : largest;
        }
    }
    else
    {
        for (UINT i = first; i < first + count; ++i)
        {
            std::uint32_t value;
            std::memcpy(&value, bytes + 4 * static_cast<std::size_t>(i), 4);
            largest = value > largest ? value : largest;
        }
    }
    return largest;
}

} // namespace Fm3
