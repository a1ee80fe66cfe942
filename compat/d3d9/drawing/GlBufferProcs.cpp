/*
 * Finds the buffer object and vertex attribute functions of the current OpenGL context and keeps
 * them in one table for the process. Each is sought by its core name first and by its ARB name
 * second. The vertex index limit stands apart from the table: it can be set without a context, and
 * a device copies it when it reads its capabilities.
 */
#include "compat/d3d9/drawing/GlBufferProcs.h"

#include "compat/d3d9/drawing/GlDrawingProcs.h"
#include "compat/gl/GlContext.h"

#include <atomic>
#include <cstring>

namespace Fm3
{

namespace
{

constexpr std::uint32_t DefaultMaxVertexIndex = 0xFFFFFF;
std::atomic<std::uint32_t> maxVertexIndex{DefaultMaxVertexIndex};

template <typename T>
void Resolve(T& slot, const char* name, const char* fallback)
{
    // If neither name resolves, the slot ends up null, which is what HasBufferObjects and
    // HasAttributes test.
    slot = reinterpret_cast<T>(GetGlProcAddress(name));
    if (!slot)
        slot = reinterpret_cast<T>(GetGlProcAddress(fallback));
}

GlBufferProcs Load()
{
    GlBufferProcs procs;
    Resolve(procs.genBuffers, "glGenBuffers", "glGenBuffersARB");
    Resolve(procs.deleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    Resolve(procs.bindBuffer, "glBindBuffer", "glBindBufferARB");
    Resolve(procs.bufferData, "glBufferData", "glBufferDataARB");
    Resolve(procs.bufferSubData, "glBufferSubData", "glBufferSubDataARB");
    Resolve(procs.vertexAttribPointer, "glVertexAttribPointer", "glVertexAttribPointerARB");
    Resolve(procs.enableVertexAttribArray, "glEnableVertexAttribArray", "glEnableVertexAttribArrayARB");
    Resolve(procs.disableVertexAttribArray, "glDisableVertexAttribArray", "glDisableVertexAttribArrayARB");
    procs.bgraColours = GlHasExtension("GL_EXT_vertex_array_bgra") || GlHasExtension("GL_ARB_vertex_array_bgra");
    return procs;
}

} // namespace

const GlBufferProcs& GlBufferProcs::Current()
{
    // Main thread only; kept once a context answered.
    static GlBufferProcs procs;
    static bool loaded = false;
    if (!loaded)
    {
        procs = Load();
        // glGetString gives null without a current context, so a table loaded too early is
        // returned but looked up again on the next call.
        loaded = glGetString(GL_VERSION) != nullptr;
    }
    return procs;
}

std::uint32_t GlBufferProcs::GetMaxVertexIndex()
{
    return maxVertexIndex.load();
}

void GlBufferProcs::SetMaxVertexIndex(std::uint32_t value)
{
    maxVertexIndex.store(value);
}

} // namespace Fm3
