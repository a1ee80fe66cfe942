/*
 * Gives the storage size of surface formats and converts single pixels to and from 8-bit red,
 * green, blue and alpha. RowPitch and RowCount together size a tightly packed level, counting
 * blocks instead of pixels for compressed formats. Read and Write mirror each other and handle
 * colour formats only, so a depth format has a size here but cannot be converted. They build
 * 16-bit values byte by byte, which needs no alignment and does not depend on the byte order of
 * the machine.
 */
#include "compat/d3d9/D3dPixelFormat.h"

namespace Fm3
{

namespace
{

// Fills the low bits from the top ones so that 31 gives 255 and not 248; 16 gives 128 | 4 = 132.
std::uint8_t Widen5(unsigned value)
{
    return static_cast<std::uint8_t>((value << 3) | (value >> 2));
}

std::uint8_t Widen6(unsigned value)
{
    return static_cast<std::uint8_t>((value << 2) | (value >> 4));
}

} // namespace

int D3dPixelFormat::BytesPerPixel(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_D16:
            return 2;
        case D3DFMT_A8:
            return 1;
        default:
            // Zero stands for a format without a per-pixel size, which includes the DXT formats; a
            // caller must not divide by it unchecked.
            return 0;
    }
}

int D3dPixelFormat::BytesPerBlock(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_DXT1:
            return 8;
        case D3DFMT_DXT3:
        case D3DFMT_DXT5:
            return 16;
        default:
            return 0;
    }
}

int D3dPixelFormat::RowPitch(D3DFORMAT format, int width)
{
    // A level counts as at least one pixel wide, so halving a narrow texture down its chain never
    // gives an empty row.
    if (width < 1)
        width = 1;
    if (IsCompressed(format))
        return (width + 3) / 4 * BytesPerBlock(format);
    return width * BytesPerPixel(format);
}

int D3dPixelFormat::RowCount(D3DFORMAT format, int height)
{
    if (height < 1)
        height = 1;
    // Rows of blocks for compressed formats: a height of 6 gives 2.
    return IsCompressed(format) ? (height + 3) / 4 : height;
}

bool D3dPixelFormat::Read(D3DFORMAT format, const std::uint8_t* p, std::uint8_t rgba[4])
{
    switch (format)
    {
        case D3DFMT_R8G8B8:
            rgba[0] = p[2];
            rgba[1] = p[1];
            rgba[2] = p[0];
            rgba[3] = 255;
            return true;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            rgba[0] = p[2];
            rgba[1] = p[1];
            rgba[2] = p[0];
            // The fourth byte of an X format is ignored and the pixel reads as opaque.
            rgba[3] = format == D3DFMT_A8R8G8B8 ? p[3] : 255;
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            rgba[0] = p[0];
            rgba[1] = p[1];
            rgba[2] = p[2];
            rgba[3] = format == D3DFMT_A8B8G8R8 ? p[3] : 255;
            return true;
        case D3DFMT_R5G6B5:
        {
            const unsigned v = p[0] | static_cast<unsigned>(p[1]) << 8;
            // Needs no mask, since v has 16 bits and only the five of red remain after the shift.
            rgba[0] = Widen5(v >> 11);
            rgba[1] = Widen6((v >> 5) & 63);
            rgba[2] = Widen5(v & 31);
            rgba[3] = 255;
            return true;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        {
            const unsigned v = p[0] | static_cast<unsigned>(p[1]) << 8;
            rgba[0] = Widen5((v >> 10) & 31);
            rgba[1] = Widen5((v >> 5) & 31);
            rgba[2] = Widen5(v & 31);
            // One bit of alpha becomes 0 or 255; the X format is opaque whatever the bit holds.
            rgba[3] = format == D3DFMT_A1R5G5B5 && !(v & 0x8000) ? 0 : 255;
            return true;
        }
        case D3DFMT_A8:
            // The format stores no colour, so the pixel reads as black.
            rgba[0] = rgba[1] = rgba[2] = 0;
            rgba[3] = p[0];
            return true;
        default:
            // Leaves rgba untouched, so the caller has to look at the result before using it.
            return false;
    }
}

bool D3dPixelFormat::Write(D3DFORMAT format, std::uint8_t* p, const std::uint8_t rgba[4])
{
    switch (format)
    {
        case D3DFMT_R8G8B8:
            p[0] = rgba[2];
            p[1] = rgba[1];
            p[2] = rgba[0];
            return true;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            p[0] = rgba[2];
            p[1] = rgba[1];
            p[2] = rgba[0];
            p[3] = format == D3DFMT_A8R8G8B8 ? rgba[3] : 255;
            return true;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            p[0] = rgba[0];
            p[1] = rgba[1];
            p[2] = rgba[2];
            p[3] = format == D3DFMT_A8B8G8R8 ? rgba[3] : 255;
            return true;
        case D3DFMT_R5G6B5:
        {
            // Cuts the low bits off without rounding. 200 is stored as 25 and reads back as 206,
            // which is stored as 25 again, so repeated passes do not drift.
            const unsigned v = static_cast<unsigned>(rgba[0] >> 3) << 11 |
                               static_cast<unsigned>(rgba[1] >> 2) << 5 | static_cast<unsigned>(rgba[2] >> 3);
            p[0] = static_cast<std::uint8_t>(v & 0xFF);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            return true;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        {
            unsigned v = static_cast<unsigned>(rgba[0] >> 3) << 10 |
                         static_cast<unsigned>(rgba[1] >> 3) << 5 | static_cast<unsigned>(rgba[2] >> 3);
            // Alpha is reduced to one bit at the threshold 128; the X format gets the bit set
            // always.
            if (format == D3DFMT_X1R5G5B5 || rgba[3] >= 128)
                v |= 0x8000;
            p[0] = static_cast<std::uint8_t>(v & 0xFF);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            return true;
        }
        case D3DFMT_A8:
            p[0] = rgba[3];
            return true;
        default:
            return false;
    }
}

} // namespace Fm3
