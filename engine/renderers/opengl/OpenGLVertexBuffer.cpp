/*
 * Keeps a table of buffer object names beside the vertex streams of the base class and reaches
 * both by element index. Stream lookups go through the declaration and are bounded by its element
 * count, while name lookups are bounded by the fixed table alone. No buffer object is created
 * here: a name comes in through SetBufferName and goes back to GL in DeleteBufferObjects, which
 * the destructor also runs.
 */
#include "engine/renderers/opengl/OpenGLVertexBuffer.h"

#include "engine/renderers/opengl/GlEntryPoints.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(OpenGLVertexBuffer, "Fm3.OpenGLVertexBuffer", MemoryVertexBuffer)
FM3_IMPLEMENT_FACTORY(OpenGLVertexBuffer)

OpenGLVertexBuffer::OpenGLVertexBuffer() : bufferNames{}
{
    SetAcceptsMemoryElements(true);
}

OpenGLVertexBuffer::OpenGLVertexBuffer(VertexDeclaration* declaration, int vertexCount)
    : MemoryVertexBuffer(declaration, vertexCount), bufferNames{}
{
    SetAcceptsMemoryElements(true);
}

OpenGLVertexBuffer::~OpenGLVertexBuffer()
{
    DeleteBufferObjects();
}

int OpenGLVertexBuffer::GetElementCount() const
{
    const int count = declaration ? declaration->GetElementCount() : 0;
    // The clamp keeps a valid stream index inside bufferNames too. Without a declaration the count
    // is 0, so GetStream and GetStreamLength return before they would use the null pointer.
    return count < MaxElements ? count : MaxElements;
}

std::uint8_t* OpenGLVertexBuffer::GetStream(int element)
{
    if (element < 0 || element >= GetElementCount())
        return nullptr;
    return static_cast<std::uint8_t*>(GetElementPointer(declaration->GetElementUsage(element),
                                                        declaration->GetElementUsageIndex(element), 0));
}

int OpenGLVertexBuffer::GetStreamLength(int element)
{
    if (element < 0 || element >= GetElementCount())
        return 0;
    // Streams are packed without gaps: a 12-byte element type and 100 vertices give 1200 bytes.
    return VertexDeclaration::GetTypeSize(declaration->GetElementType(element)) * vertexCount;
}

std::uint32_t OpenGLVertexBuffer::GetBufferName(int element) const
{
    return element >= 0 && element < MaxElements ? bufferNames[element] : 0;
}

void OpenGLVertexBuffer::SetBufferName(int element, std::uint32_t name)
{
    if (element >= 0 && element < MaxElements)
        bufferNames[element] = name;
}

void OpenGLVertexBuffer::DeleteBufferObjects()
{
    for (std::uint32_t& name : bufferNames)
    {
        if (name != 0 && Gl::glDeleteBuffersARB)
        {
            const GLuint glName = name;
            Gl::glDeleteBuffersARB(1, &glName);
        }
        // Zeroed even when the entry point is not loaded, so a second call finds nothing left to
        // delete.
        name = 0;
    }
}

int OpenGLVertexBuffer::GetMemorySize() const
{
    return MemoryVertexBuffer::GetMemorySize() +
           static_cast<int>(sizeof(OpenGLVertexBuffer) - sizeof(MemoryVertexBuffer));
}

} // namespace Fm3
