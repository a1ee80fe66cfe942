#pragma once

// The OpenGL entry points beyond 1.1 the drawing device calls, found through
// the current context's resolver. Each unit of the device adds what it needs.

#include <GL/gl.h>
#include <GL/glext.h>

namespace Fm3
{

// Whether the current context lists the extension under its whole name.
bool GlHasExtension(const char* name);

struct GlDrawingProcs
{
    using UnitProc = void (*)(GLenum unit);
    using CompressedImageProc = void (*)(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                         GLsizei height, GLint border, GLsizei size, const void* data);
    using WindowPosProc = void (*)(GLint x, GLint y);

    UnitProc activeTexture = nullptr;
    UnitProc clientActiveTexture = nullptr;
    CompressedImageProc compressedTexImage2D = nullptr;
    WindowPosProc windowPos2i = nullptr;

    // Whether the context takes DXT1/3/5 images as they are.
    bool compressedDxt = false;

    // Resolves the entry points of the current context; false when one the
    // device cannot do without is missing.
    bool Load();
};

} // namespace Fm3
