/*
 * Passes vertex buffer locking on to a GlBufferStore made for GL_ARRAY_BUFFER and returns the
 * store's results unchanged.
 */
#include "compat/d3d9/drawing/GlVertexBuffer.h"

#include <GL/glext.h>

namespace Fm3
{

GlVertexBuffer::GlVertexBuffer(UINT length, DWORD usage, D3DPOOL pool)
    : store(length, usage, pool, GL_ARRAY_BUFFER)
{
}

HRESULT GlVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return store.Lock(offset, size, data, flags);
}

HRESULT GlVertexBuffer::Unlock()
{
    return store.Unlock();
}

} // namespace Fm3
