/*
 * Looks up entry points and extensions in whichever OpenGL context is current, so one must be
 * current before any of this runs.
 */
#include "compat/d3d9/drawing/GlDrawingProcs.h"

#include "compat/gl/GlContext.h"

#include <cstring>

namespace Fm3
{

namespace
{

template <typename T>
void Resolve(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(GetGlProcAddress(name));
}

} // namespace

bool GlHasExtension(const char* name)
{
    const auto* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all)
        return false;
    const std::size_t length = std::strlen(name);
    // A hit inside a longer name fails the two boundary tests, and the search resumes one
    // character further on.
    for (const char* at = std::strstr(all, name); at; at = std::strstr(at + 1, name))
    {
        const bool starts = at == all || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

bool GlDrawingProcs::Load()
{
    Resolve(activeTexture, "glActiveTexture");
    Resolve(clientActiveTexture, "glClientActiveTexture");
    Resolve(compressedTexImage2D, "glCompressedTexImage2D");
    Resolve(windowPos2i, "glWindowPos2i");
    compressedDxt = compressedTexImage2D && GlHasExtension("GL_EXT_texture_compression_s3tc");
    // compressedTexImage2D is left out of the result: without it compressedDxt stays false, and
    // GlTexture::Supports refuses just the DXT formats.
    return activeTexture && clientActiveTexture && windowPos2i;
}

} // namespace Fm3
