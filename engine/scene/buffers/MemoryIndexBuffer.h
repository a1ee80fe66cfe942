#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IndexBuffer.h"

namespace Fm3
{

class IntArray;

// An index buffer over a shared IntArray. Locks always succeed.
class MemoryIndexBuffer : public IndexBuffer
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    MemoryIndexBuffer();
    // All the array's indices, active.
    MemoryIndexBuffer(int type, IntArray* indices);
    ~MemoryIndexBuffer() override;

    bool IsDeviceBuffer() const override { return false; }
    bool IsDynamic() const override { return false; }
    bool Lock(int firstIndex, int count) override;
    bool IsReadable() const override { return true; }
    void Unlock() override;
    void* GetPointer(int firstIndex) override;
    int GetStride() override { return 4; }
    bool IsDeviceResource() const override { return false; }

    IntArray* GetIndices() const;

    // Stream form: the IndexBuffer part, then the link of the IntArray. An
    // array shorter than the index count cuts the counts down when linked.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    void RegisterContents(Stream& stream, const char* streamName) override;

private:
    Pointer<IntArray> indices;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::MemoryIndexBuffer)
