#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

// A vertex or index buffer whose bytes live in memory. Locks nest; each
// Unlock takes one back, and one too many fails.
template <typename Interface>
class MemoryBuffer final : public Interface
{
public:
    MemoryBuffer(UINT length, DWORD usage, D3DPOOL pool, D3DFORMAT format)
        : bytes(length), usage(usage), pool(pool), format(format)
    {
    }

    // size 0 with offset 0: the whole buffer; a range beyond the end is
    // refused.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        if (offset == 0 && size == 0)
            size = static_cast<UINT>(bytes.size());
        if (static_cast<std::uint64_t>(offset) + size > bytes.size())
            return D3DERR_INVALIDCALL;
        ++locks;
        ++lockCalls;
        lastFlags = flags;
        *data = bytes.data() + offset;
        return D3D_OK;
    }

    HRESULT Unlock() override
    {
        if (locks == 0)
            return D3DERR_INVALIDCALL;
        --locks;
        return D3D_OK;
    }

    UINT GetLength() const { return static_cast<UINT>(bytes.size()); }
    DWORD GetUsage() const { return usage; }
    D3DPOOL GetPool() const { return pool; }
    D3DFORMAT GetFormat() const { return format; }
    int GetLockCount() const { return locks; }
    // Locks granted since the buffer was made.
    int GetLockCalls() const { return lockCalls; }
    DWORD GetLastLockFlags() const { return lastFlags; }
    const std::uint8_t* GetBytes() const { return bytes.data(); }

private:
    std::vector<std::uint8_t> bytes;
    DWORD usage;
    D3DPOOL pool;
    D3DFORMAT format;
    int locks = 0;
    int lockCalls = 0;
    DWORD lastFlags = 0;
};

using D3dMemoryVertexBuffer = MemoryBuffer<IDirect3DVertexBuffer9>;
using D3dMemoryIndexBuffer = MemoryBuffer<IDirect3DIndexBuffer9>;

} // namespace Fm3
