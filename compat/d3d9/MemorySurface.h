#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

// A surface whose pixels live in memory, rows of RowPitch bytes without
// padding: the plain surfaces of the system-memory pool and every surface of
// the recording device, and the memory copy behind the surfaces of the
// drawing device.
class MemorySurface : public IDirect3DSurface9
{
public:
    MemorySurface(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool);

    HRESULT GetDesc(D3DSURFACE_DESC* description) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    UINT GetWidth() const { return width; }
    UINT GetHeight() const { return height; }
    D3DFORMAT GetFormat() const { return format; }
    int GetPitch() const { return pitch; }
    bool IsLocked() const { return locked; }
    std::uint8_t* GetBytes() { return bytes.data(); }
    const std::uint8_t* GetBytes() const { return bytes.data(); }
    // The rectangle clipped to the surface; false when nothing is left.
    bool Clip(RECT& rect) const;

private:
    UINT width;
    UINT height;
    D3DFORMAT format;
    DWORD usage;
    D3DPOOL pool;
    int pitch;
    bool locked = false;
    std::vector<std::uint8_t> bytes;
};

} // namespace Fm3
