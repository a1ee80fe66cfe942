#pragma once

#include "compat/d3d9/MemorySurface.h"

namespace Fm3
{

class GlTexture;

// One level of a drawing-device texture: its memory copy, uploaded when a
// lock ends. The texture holds the level; the level does not hold the
// texture, so a level handed out must be released before its texture.
class GlTextureLevel final : public MemorySurface
{
public:
    GlTextureLevel(GlTexture& owner, UINT level, UINT width, UINT height, D3DFORMAT format, DWORD usage,
                   D3DPOOL pool);

    HRESULT UnlockRect() override;

private:
    GlTexture& owner;
    UINT level;
};

} // namespace Fm3
