#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/BufferMirror.h"
#include "engine/scene/buffers/IndexBuffer.h"

namespace Fm3
{

// Pairs a memory index buffer with an optional hardware copy, as the vertex
// interface does for vertices; the hardware buffer's type plays the part of
// the elements' access mode.
class IndexInterface : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum LockMode
    {
        Read = 0,
        Write = 1
    };

    IndexInterface();
    explicit IndexInterface(IndexBuffer* memoryBuffer);
    ~IndexInterface() override;

    // The locked buffer, or null when the lock fails.
    IndexBuffer* Lock(int lockMode, int firstIndex, int count);
    IndexBuffer* LockAll(int lockMode);
    // The locked buffer's data at the lock's first index.
    void* GetIndexPointer(IndexBuffer* buffer);
    int GetStride(IndexBuffer* buffer);
    // Unlocks the buffer when it is this interface's memory or hardware one.
    void Unlock(IndexBuffer* buffer);

    int GetIndexQuantity() const;
    void SetActiveQuantity(int n);
    IndexBuffer* GetMemoryBuffer() const { return memoryBuffer; }
    IndexBuffer* GetHardwareBuffer() const { return hardwareBuffer; }
    void SetHardwareBuffer(IndexBuffer* buffer, bool current);
    void Synchronize();

    bool IsUploadPending() const { return uploadPending; }
    bool IsHardwareNewer() const { return hardwareNewer; }

    // Stream form after the Object part: the link of the memory buffer.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    BufferMirror<IndexBuffer> Mirror()
    {
        return {memoryBuffer, hardwareBuffer, uploadPending, hardwareNewer};
    }

    Pointer<IndexBuffer> memoryBuffer;
    Pointer<IndexBuffer> hardwareBuffer;
    bool uploadPending;
    bool hardwareNewer;
    int lockStart;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::IndexInterface)
