/*
 * Keeps an index array in memory together with the name of an OpenGL buffer object. The sized
 * constructor starts from zeroed indices, and the renderer sets the name from outside. Deletion
 * goes through DeleteBufferObject, which the destructor also calls.
 */
#include "engine/renderers/opengl/OpenGLIndexBuffer.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/scene/buffers/IntArray.h"

#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(OpenGLIndexBuffer, "Fm3.OpenGLIndexBuffer", MemoryIndexBuffer)
FM3_IMPLEMENT_FACTORY(OpenGLIndexBuffer)

OpenGLIndexBuffer::OpenGLIndexBuffer() : bufferName(0)
{
}

namespace
{

IntArray* ZeroIndices(int count)
{
    std::int32_t* block = nullptr;
    if (count > 0)
    {
        block = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * static_cast<std::size_t>(count)));
        if (block)
            std::memset(block, 0, sizeof(std::int32_t) * static_cast<std::size_t>(count));
    }
    // A failed allocation or a count of zero or less gives an empty array, so the count never
    // promises indices that have no memory.
    return new IntArray(block ? count : 0, block, 0);
}

} // namespace

OpenGLIndexBuffer::OpenGLIndexBuffer(int indexCount, int type)
    : MemoryIndexBuffer(type, ZeroIndices(indexCount)), bufferName(0)
{
}

OpenGLIndexBuffer::~OpenGLIndexBuffer()
{
    DeleteBufferObject();
}

void OpenGLIndexBuffer::DeleteBufferObject()
{
    if (bufferName != 0 && Gl::glDeleteBuffersARB)
    {
        const GLuint name = bufferName;
        Gl::glDeleteBuffersARB(1, &name);
    }
    // Zeroing the name makes a second call harmless, such as the destructor's after an explicit
    // delete.
    bufferName = 0;
}

int OpenGLIndexBuffer::GetMemorySize() const
{
    return MemoryIndexBuffer::GetMemorySize() +
           static_cast<int>(sizeof(OpenGLIndexBuffer) - sizeof(MemoryIndexBuffer));
}

} // namespace Fm3
