#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/scene/buffers/VertexBuffer.h"

#include <cstdint>

namespace Fm3
{

// A vertex buffer in memory, one byte stream per element in the order of the
// declaration (structure of arrays), each of vertex count x element size
// bytes. Two 16 x 16 tables, indexed by usage and usage index, give each
// element's position in the declaration and its size (-1 when absent); they
// are filled when the declaration is linked.
class MemoryVertexBuffer : public VertexBuffer
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    MemoryVertexBuffer();
    // Zero-filled streams for every element of the declaration.
    MemoryVertexBuffer(VertexDeclaration* declaration, int vertexCount);
    ~MemoryVertexBuffer() override;

    bool IsDynamic() const override { return false; }
    bool IsDeviceBuffer() const override { return false; }
    // True when the buffer holds the element.
    bool LockRange(int usage, int usageIndex, int firstVertex, int vertexCount) override;
    bool Lock(int usage, int usageIndex) override;
    void Unlock(int usage, int usageIndex) override;
    void* GetElementPointer(int usage, int usageIndex, int firstVertex) override;
    int GetStride(int usage, int usageIndex) override;
    bool IsDeviceResource() const override { return false; }

    // Stream form after the VertexBuffer part: int32 stream count, then per
    // stream its int32 byte length and the bytes. A loaded buffer exposes its
    // elements once its declaration is linked and agrees with the streams.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    struct ElementStream
    {
        std::uint8_t* bytes;
        int length;
    };

    void FreeStreams();
    // Fills the lookup tables from the declaration when every stream has the
    // length it declares; false (tables empty) otherwise.
    bool BuildTables();
    void ClearTables();
    int Position(int usage, int usageIndex) const;

    Array<ElementStream> streams;
    int positions[VertexDeclaration::UsageLimit][VertexDeclaration::UsageLimit];
    int sizes[VertexDeclaration::UsageLimit][VertexDeclaration::UsageLimit];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::MemoryVertexBuffer)
