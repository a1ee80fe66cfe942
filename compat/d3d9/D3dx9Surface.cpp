#include "compat/d3d9/D3dx9Surface.h"

#include "compat/d3d9/D3dPixelFormat.h"

#include <cstdint>
#include <cstring>

namespace Fm3
{

namespace
{

HRESULT CopyBlocks(const D3DLOCKED_RECT& locked, int destRows, const std::uint8_t* source, UINT sourcePitch,
                   const RECT& sourceRect, D3DFORMAT format)
{
    if (sourceRect.left % 4 != 0 || sourceRect.top % 4 != 0)
        return D3DERR_INVALIDCALL;
    const int rowBytes = D3dPixelFormat::RowPitch(format, sourceRect.right - sourceRect.left);
    const int rows = D3dPixelFormat::RowCount(format, sourceRect.bottom - sourceRect.top);
    if (rowBytes > locked.Pitch)
        return D3DERR_INVALIDCALL;
    const std::size_t skip =
        static_cast<std::size_t>(sourceRect.left / 4 * D3dPixelFormat::BytesPerBlock(format));
    auto* out = static_cast<std::uint8_t*>(locked.pBits);
    for (int row = 0; row < rows && row < destRows; ++row)
    {
        const std::uint8_t* in =
            source + static_cast<std::size_t>(sourceRect.top / 4 + row) * sourcePitch + skip;
        std::memcpy(out + static_cast<std::size_t>(row) * static_cast<std::size_t>(locked.Pitch), in,
                    static_cast<std::size_t>(rowBytes));
    }
    return D3D_OK;
}

} // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const void* destPalette,
                                  const RECT* destRect, const void* sourceBytes, D3DFORMAT sourceFormat,
                                  UINT sourcePitch, const void* sourcePalette, const RECT* sourceRect,
                                  DWORD filter, D3DCOLOR)
{
    if (!destination || !sourceBytes || !sourceRect || destPalette || sourcePalette)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC description{};
    if (D3dFailed(destination->GetDesc(&description)))
        return D3DERR_INVALIDCALL;
    RECT area{0, 0, static_cast<std::int32_t>(description.Width),
              static_cast<std::int32_t>(description.Height)};
    if (destRect)
        area = *destRect;
    const RECT& from = *sourceRect;
    if (from.left < 0 || from.top < 0 || from.left >= from.right || from.top >= from.bottom)
        return D3DERR_INVALIDCALL;
    const auto* source = static_cast<const std::uint8_t*>(sourceBytes);

    D3DLOCKED_RECT locked{};
    if (D3dFailed(destination->LockRect(&locked, &area, 0)))
        return D3DERR_INVALIDCALL;
    const int destWidth = area.right - area.left;
    const int destHeight = area.bottom - area.top;
    const int sourceWidth = from.right - from.left;
    const int sourceHeight = from.bottom - from.top;

    HRESULT result = D3D_OK;
    if (D3dPixelFormat::IsCompressed(sourceFormat) || D3dPixelFormat::IsCompressed(description.Format))
    {
        result = sourceFormat == description.Format && sourceWidth == destWidth && sourceHeight == destHeight
                     ? CopyBlocks(locked, D3dPixelFormat::RowCount(description.Format, destHeight), source,
                                  sourcePitch, from, sourceFormat)
                     : D3DERR_INVALIDCALL;
    }
    else
    {
        const int inBytes = D3dPixelFormat::BytesPerPixel(sourceFormat);
        const int outBytes = D3dPixelFormat::BytesPerPixel(description.Format);
        if (inBytes == 0 || outBytes == 0)
            result = D3DERR_INVALIDCALL;
        const bool scale = filter != D3DX_FILTER_NONE;
        auto* out = static_cast<std::uint8_t*>(locked.pBits);
        for (int y = 0; y < destHeight && result == D3D_OK; ++y)
        {
            std::uint8_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(locked.Pitch);
            for (int x = 0; x < destWidth; ++x)
            {
                std::uint8_t rgba[4] = {0, 0, 0, 0};
                int sx = x;
                int sy = y;
                if (scale)
                {
                    sx = static_cast<int>(static_cast<std::int64_t>(x) * sourceWidth / destWidth);
                    sy = static_cast<int>(static_cast<std::int64_t>(y) * sourceHeight / destHeight);
                }
                if (sx < sourceWidth && sy < sourceHeight)
                {
                    const std::uint8_t* pixel = source +
                                                static_cast<std::size_t>(from.top + sy) * sourcePitch +
                                                static_cast<std::size_t>(from.left + sx) * inBytes;
                    D3dPixelFormat::Read(sourceFormat, pixel, rgba);
                }
                D3dPixelFormat::Write(description.Format, row + static_cast<std::size_t>(x) * outBytes, rgba);
            }
        }
    }
    destination->UnlockRect();
    return result;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    if (levels == D3DX_DEFAULT)
        levels = 0;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}

} // namespace Fm3
