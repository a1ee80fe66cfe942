/*
 * Builds an OpenGL texture with one memory surface per mip level and copies those surfaces to
 * OpenGL. The constructor makes the levels, creates the texture object and uploads each level
 * once; afterwards a level's unlock calls Upload again. UploadOf decides how the bytes of a format
 * are described to OpenGL, and both Supports and Upload rely on it. Upload leaves this texture
 * bound and the unpack settings changed.
 */
#include "compat/d3d9/drawing/GlTexture.h"

#include "compat/d3d9/D3dPixelFormat.h"
#include "compat/d3d9/drawing/GlTextureLevel.h"

namespace Fm3
{

namespace
{

// How a format goes to OpenGL: internal format, pixel format and type, or
// (type 0) the compressed format.
struct PixelTransfer
{
    GLint internal;
    GLenum format;
    GLenum type;
};

bool UploadOf(D3DFORMAT format, PixelTransfer& out)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    // The internal format has no alpha, so the unused fourth byte is dropped and sampling gives an
    // alpha of one.
    case D3DFMT_X8R8G8B8:
        out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_A8B8G8R8:
        out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_X8B8G8R8:
        out = {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_R8G8B8:
        out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_R5G6B5:
        out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    // The reversed type puts the first component in the lowest bits: blue takes bits 0 to 4 and
    // the top bit is the alpha place, as in the Direct3D layout.
    case D3DFMT_X1R5G5B5:
        out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case D3DFMT_A1R5G5B5:
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case D3DFMT_A8:
        out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_DXT1:
        out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        return true;
    case D3DFMT_DXT3:
        out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        return true;
    case D3DFMT_DXT5:
        out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        return true;
    default:
        return false;
    }
}

} // namespace

bool GlTexture::Supports(D3DFORMAT format, const GlDrawingProcs& procs)
{
    PixelTransfer upload{};
    if (!UploadOf(format, upload))
        return false;
    return upload.type != 0 || procs.compressedDxt;
}

// The texture keeps a reference to procs, which must therefore outlive it.
GlTexture::GlTexture(UINT width, UINT height, UINT levelCount, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                     const GlDrawingProcs& procs)
    : format(format), procs(procs)
{
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    // Counts the levels down to 1 x 1, led by the longer side: 256 x 64 takes eight halvings, so
    // full is 9.
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w /= 2, h /= 2)
        ++full;
    if (levelCount == 0 || levelCount > full)
        levelCount = full;
    for (UINT i = 0; i < levelCount; ++i)
    {
        // The shorter side reaches 0 before the longer one is done and is held at 1: level 7 of
        // 256 x 64 is 2 x 1.
        const UINT w = width >> i;
        const UINT h = height >> i;
        levels.push_back(new GlTextureLevel(*this, i, w ? w : 1, h ? h : 1, format, usage, pool));
    }
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Levels beyond the ones made would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levelCount - 1));
    for (UINT i = 0; i < levelCount; ++i)
        Upload(i);
}

GlTexture::~GlTexture()
{
    // This gives up the texture's own reference; a caller's reference from GetSurfaceLevel is
    // separate.
    for (GlTextureLevel* level : levels)
        level->Release();
    if (name)
        glDeleteTextures(1, &name);
}

void GlTexture::Upload(UINT level)
{
    if (level >= levels.size())
        return;
    PixelTransfer upload{};
    if (!UploadOf(format, upload))
        return;
    GlTextureLevel& surface = *levels[level];
    const auto width = static_cast<GLsizei>(surface.GetWidth());
    const auto height = static_cast<GLsizei>(surface.GetHeight());
    glBindTexture(GL_TEXTURE_2D, name);
    // OpenGL now reads rows back to back, so the memory copy must have no padding: an R8G8B8 row
    // of 3 texels is taken as 9 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (upload.type == 0)
    {
        if (!procs.compressedDxt)
            return;
        // The compressed call needs the exact byte count. DXT data is stored in blocks four texels
        // high, so the pitch is multiplied by RowCount and not by the height.
        const auto size = static_cast<GLsizei>(surface.GetPitch() *
                                               D3dPixelFormat::RowCount(format, static_cast<int>(height)));
        procs.compressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLenum>(upload.internal),
                                   width, height, 0, size, surface.GetBytes());
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), upload.internal, width, height, 0, upload.format,
                 upload.type, surface.GetBytes());
}

DWORD GlTexture::SetPriority(DWORD newPriority)
{
    const DWORD old = priority;
    priority = newPriority;
    return old;
}

DWORD GlTexture::GetLevelCount()
{
    return static_cast<DWORD>(levels.size());
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* description)
{
    if (level >= levels.size())
        return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(description);
}

HRESULT GlTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= levels.size())
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and has to release it.
    levels[level]->AddRef();
    *surface = levels[level];
    return D3D_OK;
}

HRESULT GlTexture::AddDirtyRect(const RECT*)
{
    // The rectangle is not recorded, because Upload sends a whole level each time.
    return D3D_OK;
}

} // namespace Fm3
