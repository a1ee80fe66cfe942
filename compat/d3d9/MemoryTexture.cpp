/*
 * Builds the chain of mip levels up front and owns one reference to each of them. GetLevel lends a
 * level without a new reference, while GetSurfaceLevel adds one that the caller has to release.
 */
#include "compat/d3d9/MemoryTexture.h"

#include "compat/d3d9/MemorySurface.h"

namespace Fm3
{

MemoryTexture::MemoryTexture(UINT width, UINT height, UINT levelCount, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool)
{
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    // Counts halvings until both sides are at most 1: 8 x 2 gives 4 levels, namely 8 x 2, 4 x 1, 2
    // x 1 and 1 x 1.
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w /= 2, h /= 2)
        ++full;
    if (levelCount == 0 || levelCount > full)
        levelCount = full;
    for (UINT i = 0; i < levelCount; ++i)
    {
        const UINT w = width >> i;
        const UINT h = height >> i;
        levels.push_back(new MemorySurface(w ? w : 1, h ? h : 1, format, usage, pool));
    }
}

MemoryTexture::~MemoryTexture()
{
    // Release instead of delete, since a caller may still hold a level from GetSurfaceLevel.
    for (MemorySurface* level : levels)
        level->Release();
}

DWORD MemoryTexture::SetPriority(DWORD newPriority)
{
    const DWORD old = priority;
    priority = newPriority;
    return old;
}

DWORD MemoryTexture::GetLevelCount()
{
    return static_cast<DWORD>(levels.size());
}

MemorySurface* MemoryTexture::GetLevel(UINT level) const
{
    return level < levels.size() ? levels[level] : nullptr;
}

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* description)
{
    MemorySurface* surface = GetLevel(level);
    return surface ? surface->GetDesc(description) : D3DERR_INVALIDCALL;
}

HRESULT MemoryTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    MemorySurface* found = GetLevel(level);
    if (!surface || !found)
        return D3DERR_INVALIDCALL;
    found->AddRef();
    *surface = found;
    return D3D_OK;
}

HRESULT MemoryTexture::AddDirtyRect(const RECT*)
{
    ++dirtyCount;
    return D3D_OK;
}

} // namespace Fm3
