/*
 * Loads pixels from memory into a surface and creates textures through the device. A load checks
 * its arguments, locks the destination area and then takes one of three ways: a plain copy of
 * compressed blocks, a refusal, or a conversion. The conversion unpacks the source rectangle into
 * a temporary 8-bit RGBA image and writes the destination from it, so any readable format can meet
 * any writable one without code for each pair. Once the lock is held, the ways meet again at the
 * single unlock.
 */
#include "compat/d3d9/D3dx9Surface.h"

#include "compat/d3d9/D3dDxtBlocks.h"
#include "compat/d3d9/D3dPixelFormat.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Fm3
{

namespace
{

// Copies whole rows of blocks without decoding them. The rectangle has to start on a block
// boundary, as a block cannot be split; its right and bottom edges may fall inside a block.
HRESULT CopyBlocks(const D3DLOCKED_RECT& locked, int destRows, const std::uint8_t* source, UINT sourcePitch,
                   const RECT& sourceRect, D3DFORMAT format)
{
    if (sourceRect.left % 4 != 0 || sourceRect.top % 4 != 0)
        return D3DERR_INVALIDCALL;
    const int rowBytes = D3dPixelFormat::RowPitch(format, sourceRect.right - sourceRect.left);
    const int rows = D3dPixelFormat::RowCount(format, sourceRect.bottom - sourceRect.top);
    // A row wider than the pitch would run into the next row of the surface.
    if (rowBytes > locked.Pitch)
        return D3DERR_INVALIDCALL;
    // Bytes from the start of a source row to the first wanted block: with 8-byte blocks, left = 8
    // skips two blocks, or 16 bytes.
    const std::size_t skip =
        static_cast<std::size_t>(sourceRect.left / 4 * D3dPixelFormat::BytesPerBlock(format));
    auto* out = static_cast<std::uint8_t*>(locked.pBits);
    for (int row = 0; row < rows && row < destRows; ++row)
    {
        // The source pitch counts bytes per row of blocks, so top = 8 begins two pitches into the
        // source.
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
    // The source rectangle is required, since the size of the memory image is not known otherwise;
    // a null destRect merely selects the whole surface.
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
    // Empty, reversed and negative source rectangles are refused here. The destination rectangle
    // is left to LockRect to judge.
    if (from.left < 0 || from.top < 0 || from.left >= from.right || from.top >= from.bottom)
        return D3DERR_INVALIDCALL;
    const auto* source = static_cast<const std::uint8_t*>(sourceBytes);

    D3DLOCKED_RECT locked{};
    // The returned address belongs to the top left corner of the area, so destination offsets
    // below count from 0. From here on errors are stored in result instead of returned, otherwise
    // the surface would stay locked.
    if (D3dFailed(destination->LockRect(&locked, &area, 0)))
        return D3DERR_INVALIDCALL;
    const int destWidth = area.right - area.left;
    const int destHeight = area.bottom - area.top;
    const int sourceWidth = from.right - from.left;
    const int sourceHeight = from.bottom - from.top;

    HRESULT result = D3D_OK;
    const bool sourceCompressed = D3dPixelFormat::IsCompressed(sourceFormat);
    const bool destCompressed = D3dPixelFormat::IsCompressed(description.Format);
    // Equal formats and sizes let the blocks pass through unchanged, without the loss of decoding
    // and encoding again.
    if (sourceFormat == description.Format && sourceCompressed && sourceWidth == destWidth &&
        sourceHeight == destHeight)
    {
        result = CopyBlocks(locked, D3dPixelFormat::RowCount(description.Format, destHeight), source, sourcePitch,
                            from, sourceFormat);
    }
    else if ((sourceCompressed && destCompressed) ||
             (!sourceCompressed && D3dPixelFormat::BytesPerPixel(sourceFormat) == 0) ||
             (!destCompressed && D3dPixelFormat::BytesPerPixel(description.Format) == 0) ||
             (sourceCompressed && (from.left % 4 != 0 || from.top % 4 != 0)))
    {
        // Reached by two compressed formats that did not qualify for the copy, by a format with no
        // known pixel size, and by a compressed source that does not start on a block boundary.
        result = D3DERR_INVALIDCALL;
    }
    else
    {
        // Through 8-bit RGBA: compressed sources are decoded block by block,
        // compressed destinations encoded.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(sourceWidth) * sourceHeight * 4);
        // The temporary image is tightly packed, four bytes per pixel, and its first pixel is the
        // top left corner of the source rectangle, not of the source image.
        if (sourceCompressed)
        {
            const int blockBytes = D3dPixelFormat::BytesPerBlock(sourceFormat);
            // Sixteen pixels of four bytes each, row by row.
            std::uint8_t decoded[64];
            for (int by = 0; by < sourceHeight; by += 4)
            {
                for (int bx = 0; bx < sourceWidth; bx += 4)
                {
                    const std::uint8_t* block = source +
                                                static_cast<std::size_t>((from.top + by) / 4) * sourcePitch +
                                                static_cast<std::size_t>((from.left + bx) / 4 * blockBytes);
                    D3dDxtBlocks::Decode(sourceFormat, block, decoded);
                    for (int i = 0; i < 16; ++i)
                    {
                        const int x = bx + i % 4;
                        const int y = by + i / 4;
                        // The last blocks can reach beyond the rectangle. At a source width of 6
                        // the second block covers columns 4 to 7, and columns 6 and 7 are dropped.
                        if (x < sourceWidth && y < sourceHeight)
                            std::memcpy(&pixels[(static_cast<std::size_t>(y) * sourceWidth + x) * 4], decoded + i * 4, 4);
                    }
                }
            }
        }
        else
        {
            const int inBytes = D3dPixelFormat::BytesPerPixel(sourceFormat);
            for (int y = 0; y < sourceHeight; ++y)
                for (int x = 0; x < sourceWidth; ++x)
                    D3dPixelFormat::Read(sourceFormat,
                                         source + static_cast<std::size_t>(from.top + y) * sourcePitch +
                                             static_cast<std::size_t>(from.left + x) * inBytes,
                                         &pixels[(static_cast<std::size_t>(y) * sourceWidth + x) * 4]);
        }
        // The whole value is compared, so anything other than exactly D3DX_FILTER_NONE scales.
        const bool scale = filter != D3DX_FILTER_NONE;
        // The source pixel a destination pixel takes; transparent black
        // where an unscaled source does not reach.
        auto sample = [&](int x, int y, std::uint8_t rgba[4]) {
            int sx = x;
            int sy = y;
            if (scale)
            {
                // Rounds down to the nearest source column: from 4 pixels to 2 the columns 0 and 2
                // are taken, from 2 to 4 the columns 0, 0, 1 and 1. The 64-bit product keeps large
                // sizes from overflowing.
                sx = static_cast<int>(static_cast<std::int64_t>(x) * sourceWidth / destWidth);
                sy = static_cast<int>(static_cast<std::int64_t>(y) * sourceHeight / destHeight);
            }
            // Scaled coordinates stay inside the source, so the transparent case arises only
            // without scaling.
            if (sx < sourceWidth && sy < sourceHeight)
                std::memcpy(rgba, &pixels[(static_cast<std::size_t>(sy) * sourceWidth + sx) * 4], 4);
            else
                std::memset(rgba, 0, 4);
        };
        auto* out = static_cast<std::uint8_t*>(locked.pBits);
        if (destCompressed)
        {
            const int blockBytes = D3dPixelFormat::BytesPerBlock(description.Format);
            std::uint8_t texels[64];
            for (int by = 0; by < destHeight; by += 4)
            {
                for (int bx = 0; bx < destWidth; bx += 4)
                {
                    // Pixels past the edge of a small level repeat the last
                    // ones.
                    for (int i = 0; i < 16; ++i)
                    {
                        // At a width of 2 the four columns of a block take pixels 0, 1, 1 and 1,
                        // so the encoder gets real colours instead of undefined ones.
                        const int x = bx + i % 4 < destWidth ? bx + i % 4 : destWidth - 1;
                        const int y = by + i / 4 < destHeight ? by + i / 4 : destHeight - 1;
                        sample(x, y, texels + i * 4);
                    }
                    // The pitch of a compressed surface spans a row of blocks, hence the division
                    // by 4 in both directions.
                    D3dDxtBlocks::Encode(description.Format, texels,
                                         out + static_cast<std::size_t>(by / 4) * static_cast<std::size_t>(locked.Pitch) +
                                             static_cast<std::size_t>(bx / 4 * blockBytes));
                }
            }
        }
        else
        {
            const int outBytes = D3dPixelFormat::BytesPerPixel(description.Format);
            for (int y = 0; y < destHeight; ++y)
            {
                // Rows are stepped by the pitch, which can be larger than the bytes the pixels
                // need.
                std::uint8_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(locked.Pitch);
                for (int x = 0; x < destWidth; ++x)
                {
                    std::uint8_t rgba[4];
                    sample(x, y, rgba);
                    D3dPixelFormat::Write(description.Format, row + static_cast<std::size_t>(x) * outBytes, rgba);
                }
            }
        }
    }
    // Runs after refusals as well, pairing with the lock above.
    destination->UnlockRect();
    return result;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    // The device call expects 0 for the full chain of levels, so the D3DX constant is translated
    // first.
    if (levels == D3DX_DEFAULT)
        levels = 0;
    // The final null is the shared handle, which is not used; the device's own result goes back to
    // the caller.
    return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}

} // namespace Fm3
