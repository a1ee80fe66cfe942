#pragma once

#include "engine/foundation/object/Object.h"

namespace Fm3
{

// 32-bit indices kept in memory or in a device. The type is the buffer's
// access mode, with the codes of the vertex elements' access modes.
class IndexBuffer : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    IndexBuffer();
    IndexBuffer(int type, int indexCount);
    ~IndexBuffer() override;

    // Copies the active count of indices from the source; false when either
    // buffer cannot be locked.
    virtual bool CopyFrom(IndexBuffer* source);
    // Clamped to 0 .. the index count.
    virtual void SetActiveQuantity(int n);
    virtual int GetActiveQuantity() const;
    // Kept in device memory.
    virtual bool IsDeviceBuffer() const = 0;
    // Whether the device may change the data behind the buffer's back.
    virtual bool IsDynamic() const = 0;
    // The access mode (named so beside the run-time type's GetType).
    virtual int GetBufferType() const;
    virtual bool Lock(int firstIndex, int count) = 0;
    // Whether the locked data can be read.
    virtual bool IsReadable() const = 0;
    virtual void Unlock() = 0;
    // The index at firstIndex; valid between a lock and its unlock.
    virtual void* GetPointer(int firstIndex) = 0;
    // Bytes from one index to the next.
    virtual int GetStride() = 0;
    // Must be given up when the device is lost.
    virtual bool IsDeviceResource() const = 0;

    int GetIndexQuantity() const { return indexCount; }
    bool IsShared() const { return shared; }
    void SetShared(bool value) { shared = value; }

    // Stream form after the Object part: index count, active count, type
    // (int32 each), bool shared. Registration as for vertex buffers.
    void Load(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // Registers what the buffer refers to, after a new registration of the
    // buffer itself under that stream name.
    virtual void RegisterContents(Stream& stream, const char* streamName);

    int indexCount;
    int activeCount;
    bool shared;
    int type;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::IndexBuffer)
