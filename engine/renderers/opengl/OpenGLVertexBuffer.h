#pragma once

#include "engine/scene/buffers/MemoryVertexBuffer.h"

#include <cstdint>

namespace Fm3
{

// The OpenGL renderer's hardware vertex buffer: one byte stream per element
// of the declaration, no interleaving, so that each element is one client
// array without a stride. Static elements (access mode 2) are also copied
// into a buffer object when the renderer creates the buffer; the names are
// deleted with the buffer (the context must be current then).
class OpenGLVertexBuffer : public MemoryVertexBuffer
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int MaxElements = 16;

    OpenGLVertexBuffer();
    // Zero-filled streams for every element; static elements may be copied
    // in from the memory buffer.
    OpenGLVertexBuffer(VertexDeclaration* declaration, int vertexCount);
    ~OpenGLVertexBuffer() override;

    int GetElementCount() const;
    // The stream of element i of the declaration; null outside it.
    std::uint8_t* GetStream(int element);
    // Bytes of element i's stream.
    int GetStreamLength(int element);
    // The buffer object of element i; 0 when none.
    std::uint32_t GetBufferName(int element) const;
    void SetBufferName(int element, std::uint32_t name);
    // Deletes every buffer object and zeroes the names.
    void DeleteBufferObjects();

    int GetMemorySize() const override;

private:
    std::uint32_t bufferNames[MaxElements];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::OpenGLVertexBuffer)
