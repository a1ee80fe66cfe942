#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "compat/d3d9/drawing/GlDrawingProcs.h"

#include <vector>

namespace Fm3
{

class GlTextureLevel;

// A texture of the drawing device: an OpenGL texture object and a memory
// copy of each level. Unlocking a level uploads it whole: A8R8G8B8,
// X8R8G8B8, R8G8B8, A8B8G8R8, X8B8G8R8, R5G6B5, X1R5G5B5, A1R5G5B5 and A8
// as OpenGL pixel formats of the same byte order, DXT1/3/5 compressed as
// they are. The context that made it must be current.
class GlTexture final : public IDirect3DTexture9
{
public:
    // Whether textures of the format can be made on a context with these
    // entry points.
    static bool Supports(D3DFORMAT format, const GlDrawingProcs& procs);

    // levels 0: the whole chain down to 1 x 1.
    GlTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
              const GlDrawingProcs& procs);
    ~GlTexture() override;

    DWORD SetPriority(DWORD priority) override;
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* description) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    unsigned int GetName() const { return name; }
    D3DFORMAT GetFormat() const { return format; }
    // Uploads the memory copy of the level; binds the texture to the active
    // unit.
    void Upload(UINT level);

private:
    std::vector<GlTextureLevel*> levels;
    D3DFORMAT format;
    const GlDrawingProcs& procs;
    unsigned int name = 0;
    DWORD priority = 0;
};

} // namespace Fm3
