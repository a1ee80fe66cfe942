#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <vector>

namespace Fm3
{

class MemorySurface;

// A texture whose levels are memory surfaces, each half the size of the one
// before (at least 1 x 1).
class MemoryTexture final : public IDirect3DTexture9
{
public:
    // levels 0: the whole chain.
    MemoryTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~MemoryTexture() override;

    DWORD SetPriority(DWORD priority) override;
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* description) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    DWORD GetPriority() const { return priority; }
    int GetDirtyCount() const { return dirtyCount; }
    MemorySurface* GetLevel(UINT level) const;

private:
    std::vector<MemorySurface*> levels;
    DWORD priority = 0;
    int dirtyCount = 0;
};

} // namespace Fm3
