/*
 * Copies pixels between the OpenGL colour buffer and the surface's memory in both directions, each
 * time through a temporary array of four-byte RGBA pixels. OpenGL numbers rows from the bottom and
 * the surface from the top, so both directions mirror the rows while they convert the format.
 * Locking fills the memory before the base class hands out a pointer, and unlocking draws it back
 * if that lock set writeBack. The device's context must be current for both.
 */
#include "compat/d3d9/drawing/GlBackBuffer.h"

#include "compat/d3d9/D3dPixelFormat.h"

#include <vector>

namespace Fm3
{

GlBackBuffer::GlBackBuffer(UINT width, UINT height, D3DFORMAT format, const GlDrawingProcs& procs)
    : MemorySurface(width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT), procs(procs)
{
}

void GlBackBuffer::Read(int width, int height, D3DFORMAT format, std::uint8_t* bytes, int pitch)
{
    if (width <= 0 || height <= 0)
        return;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const int step = D3dPixelFormat::BytesPerPixel(format);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        std::uint8_t* out = bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        for (int x = 0; x < width; ++x)
            D3dPixelFormat::Write(format, out + static_cast<std::size_t>(x) * step, in + x * 4);
    }
}

HRESULT GlBackBuffer::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // A second lock has to be refused before Read runs, which would overwrite what the first
    // holder has written.
    if (!locked || IsLocked())
        return D3DERR_INVALIDCALL;
    // The whole surface is read even when rect is small, because Write later draws the whole copy
    // back and would put stale pixels around the rect.
    Read(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()), GetFormat(), GetBytes(), GetPitch());
    const HRESULT result = MemorySurface::LockRect(locked, rect, flags);
    writeBack = D3dSucceeded(result) && !(flags & D3DLOCK_READONLY);
    return result;
}

HRESULT GlBackBuffer::UnlockRect()
{
    const HRESULT result = MemorySurface::UnlockRect();
    if (D3dSucceeded(result) && writeBack)
        Write();
    writeBack = false;
    return result;
}

void GlBackBuffer::Write()
{
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    const int step = D3dPixelFormat::BytesPerPixel(GetFormat());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* in = GetBytes() + static_cast<std::size_t>(y) * static_cast<std::size_t>(GetPitch());
        // With a height of 480, surface row 0 goes to array row 479, which glDrawPixels draws
        // last, at the top.
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x)
            D3dPixelFormat::Read(GetFormat(), in + static_cast<std::size_t>(x) * step, out + x * 4);
    }
    // The pixels go in as they are: nothing of the drawing state touches
    // them.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    for (int unit = 0; unit < units; ++unit)
    {
        procs.activeTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    procs.activeTexture(GL_TEXTURE0);
    for (GLenum capability : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_FOG, GL_DITHER,
                              GL_SCISSOR_TEST, GL_LIGHTING})
        glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelZoom(1.0f, 1.0f);
    // A window position skips the matrices, the viewport and clipping, so the image starts at the
    // bottom-left pixel whatever transforms are loaded.
    procs.windowPos2i(0, 0);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPopAttrib();
}

} // namespace Fm3
