/*
 * Copies the given bytes into its own storage; with null data the buffer keeps its size and reads
 * as zeros.
 */
#include "compat/d3d9/D3dxBuffer.h"

#include <cstring>

namespace Fm3
{

D3dxBuffer::D3dxBuffer(const void* data, DWORD size) : bytes(size)
{
    if (data && size > 0)
        std::memcpy(bytes.data(), data, size);
}

void* D3dxBuffer::GetBufferPointer()
{
    return bytes.empty() ? nullptr : bytes.data();
}

DWORD D3dxBuffer::GetBufferSize()
{
    return static_cast<DWORD>(bytes.size());
}

} // namespace Fm3
