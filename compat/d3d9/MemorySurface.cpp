/*
 * Keeps a surface's pixels in one block of bytes and lends out pointers into it. The constructor
 * fixes the pitch from format and width, and LockRect and UnlockRect work as a pair around a
 * single flag, so a second lock fails until the first is undone. LockRect refuses a rectangle that
 * leaves the surface, while Clip trims it.
 */
#include "compat/d3d9/MemorySurface.h"

#include "compat/d3d9/D3dPixelFormat.h"

namespace Fm3
{

MemorySurface::MemorySurface(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool)
    : width(width), height(height), format(format), usage(usage), pool(pool),
      pitch(D3dPixelFormat::RowPitch(format, static_cast<int>(width))),
      bytes(static_cast<std::size_t>(pitch) *
            static_cast<std::size_t>(D3dPixelFormat::RowCount(format, static_cast<int>(height))))
{
}

HRESULT MemorySurface::GetDesc(D3DSURFACE_DESC* description)
{
    if (!description)
        return D3DERR_INVALIDCALL;
    *description = D3DSURFACE_DESC{format, usage, pool, width, height};
    return D3D_OK;
}

bool MemorySurface::Clip(RECT& rect) const
{
    if (rect.left < 0)
        rect.left = 0;
    if (rect.top < 0)
        rect.top = 0;
    if (rect.right > static_cast<std::int32_t>(width))
        rect.right = static_cast<std::int32_t>(width);
    if (rect.bottom > static_cast<std::int32_t>(height))
        rect.bottom = static_cast<std::int32_t>(height);
    return rect.left < rect.right && rect.top < rect.bottom;
}

HRESULT MemorySurface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD)
{
    if (!out || locked)
        return D3DERR_INVALIDCALL;
    RECT area{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    if (rect)
    {
        area = *rect;
        if (area.left < 0 || area.top < 0 || area.right > static_cast<std::int32_t>(width) ||
            area.bottom > static_cast<std::int32_t>(height) || area.left >= area.right ||
            area.top >= area.bottom)
            return D3DERR_INVALIDCALL;
    }
    std::size_t offset = 0;
    if (D3dPixelFormat::IsCompressed(format))
    {
        // Compressed data is addressed in blocks of 4 x 4 pixels, so a lock must start on a block
        // corner. Left 8, top 4 gives one pitch plus two blocks. The right and bottom edges need
        // no such alignment.
        if (area.left % 4 != 0 || area.top % 4 != 0)
            return D3DERR_INVALIDCALL;
        offset = static_cast<std::size_t>(area.top / 4) * static_cast<std::size_t>(pitch) +
                 static_cast<std::size_t>(area.left / 4 * D3dPixelFormat::BytesPerBlock(format));
    }
    else
    {
        // At 4 bytes per pixel, left 3 and top 2 give two pitches plus 12 bytes.
        offset = static_cast<std::size_t>(area.top) * static_cast<std::size_t>(pitch) +
                 static_cast<std::size_t>(area.left) *
                     static_cast<std::size_t>(D3dPixelFormat::BytesPerPixel(format));
    }
    locked = true;
    out->Pitch = pitch;
    out->pBits = bytes.data() + offset;
    return D3D_OK;
}

HRESULT MemorySurface::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
}

} // namespace Fm3
