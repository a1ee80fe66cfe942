#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "compat/d3d9/drawing/GlBufferStore.h"

#include <cstdint>

namespace Fm3
{

// An index buffer of the drawing device, of 16- or 32-bit indices. It
// knows its largest index, so that a draw never reads vertices past the
// streams it is given.
class GlIndexBuffer final : public IDirect3DIndexBuffer9
{
public:
    GlIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    const GlBufferStore& GetStore() const { return store; }
    GlBufferStore& GetStore() { return store; }
    D3DFORMAT GetFormat() const { return format; }
    UINT GetIndexSize() const { return format == D3DFMT_INDEX16 ? 2u : 4u; }
    UINT GetIndexCount() const { return store.GetLength() / GetIndexSize(); }
    // The largest of the indices first to first + count (which must lie in
    // the buffer).
    std::uint32_t MaxIndex(UINT first, UINT count) const;

private:
    ~GlIndexBuffer() override = default;

    GlBufferStore store;
    D3DFORMAT format;
};

} // namespace Fm3
