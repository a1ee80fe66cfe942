/*
 * Adds an upload to the memory surface: a successful unlock sends the level to OpenGL through its
 * texture, so the context must be current then.
 */
#include "compat/d3d9/drawing/GlTextureLevel.h"

#include "compat/d3d9/drawing/GlTexture.h"

namespace Fm3
{

GlTextureLevel::GlTextureLevel(GlTexture& owner, UINT level, UINT width, UINT height, D3DFORMAT format,
                               DWORD usage, D3DPOOL pool)
    : MemorySurface(width, height, format, usage, pool), owner(owner), level(level)
{
}

HRESULT GlTextureLevel::UnlockRect()
{
    const HRESULT result = MemorySurface::UnlockRect();
    if (D3dSucceeded(result))
        owner.Upload(level);
    return result;
}

} // namespace Fm3
