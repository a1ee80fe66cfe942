#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "compat/d3d9/drawing/GlBufferStore.h"

namespace Fm3
{

// A vertex buffer of the drawing device (GlBufferStore: static ones in a
// buffer object, dynamic ones in memory).
class GlVertexBuffer final : public IDirect3DVertexBuffer9
{
public:
    GlVertexBuffer(UINT length, DWORD usage, D3DPOOL pool);

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    const GlBufferStore& GetStore() const { return store; }
    GlBufferStore& GetStore() { return store; }

private:
    ~GlVertexBuffer() override = default;

    GlBufferStore store;
};

} // namespace Fm3
