#pragma once

#include "engine/scene/buffers/MemoryIndexBuffer.h"

#include <cstdint>

namespace Fm3
{

// The OpenGL renderer's hardware index buffer: 32-bit indices in an IntArray
// and, for a static buffer (type 2), a buffer object holding them from the
// moment the renderer created it. The name is deleted with the buffer (the
// context must be current then).
class OpenGLIndexBuffer : public MemoryIndexBuffer
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    OpenGLIndexBuffer();
    // indexCount zero indices.
    OpenGLIndexBuffer(int indexCount, int type);
    ~OpenGLIndexBuffer() override;

    std::uint32_t GetBufferName() const { return bufferName; }
    void SetBufferName(std::uint32_t name) { bufferName = name; }
    // Deletes the buffer object and zeroes the name.
    void DeleteBufferObject();

    int GetMemorySize() const override;

private:
    std::uint32_t bufferName;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::OpenGLIndexBuffer)
