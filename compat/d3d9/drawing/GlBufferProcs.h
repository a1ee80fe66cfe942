#pragma once

// The OpenGL entry points of the drawing device's vertex and index data:
// buffer objects and generic vertex attributes, found through the current
// context's resolver, and the limit on vertex indices the device reports.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace Fm3
{

struct GlBufferProcs
{
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC bufferSubData = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray = nullptr;
    // Colours of four bytes, blue first, taken as they are.
    bool bgraColours = false;

    // Those of the calling thread's current context, resolved once per
    // process (every context of the process is the same implementation).
    static const GlBufferProcs& Current();
    bool HasBufferObjects() const { return genBuffers && deleteBuffers && bindBuffer && bufferData && bufferSubData; }
    bool HasAttributes() const { return vertexAttribPointer && enableVertexAttribArray && disableVertexAttribArray; }

    // What the drawing device answers as MaxVertexIndex: above 65,536 (so
    // 32-bit indices are used) unless set to 65,535 for 16-bit ones.
    static std::uint32_t GetMaxVertexIndex();
    static void SetMaxVertexIndex(std::uint32_t value);
};

} // namespace Fm3
