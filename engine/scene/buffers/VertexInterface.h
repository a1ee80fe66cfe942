#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/BufferMirror.h"
#include "engine/scene/buffers/VertexBuffer.h"

namespace Fm3
{

// Pairs a memory vertex buffer with an optional hardware copy, tracks which
// copy is newer and locks the right one: each element goes where its access
// mode says (0 hardware read and write, 1 read from memory and written to
// the hardware, 2 memory only).
class VertexInterface : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum LockMode
    {
        Read = 0,
        Write = 1
    };

    VertexInterface();
    explicit VertexInterface(VertexBuffer* memoryBuffer);
    ~VertexInterface() override;

    // Locks count vertices of one element from firstVertex; the lock id, or
    // -1 when the chosen buffer refuses.
    int Lock(int lockMode, int usage, int usageIndex, int firstVertex, int count);
    // Lock over the memory buffer's active vertices.
    int LockAll(int lockMode, int usage, int usageIndex);
    // The locked element's data at the lock's first vertex; null for an id
    // that names no lock.
    void* GetElementData(int lockId);
    int GetElementStride(int lockId);
    void Unlock(int lockId);

    int GetVertexQuantity() const;
    VertexDeclaration* GetDeclaration() const;
    void SetActiveQuantity(int n);

    VertexBuffer* GetMemoryBuffer() const { return memoryBuffer; }
    VertexBuffer* GetHardwareBuffer() const { return hardwareBuffer; }
    // Replaces the hardware copy; unless it is current already the next
    // synchronisation uploads into it.
    void SetHardwareBuffer(VertexBuffer* buffer, bool current);
    // Brings the older copy up to date: the upload first, else the read-back.
    void Synchronize();
    // Gives up a hardware copy that lives in the device.
    void ReleaseDeviceBuffer();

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
    BufferMirror<VertexBuffer> Mirror()
    {
        return {memoryBuffer, hardwareBuffer, uploadPending, hardwareNewer};
    }

    struct LockRecord
    {
        int lockId; // -1 while free
        VertexBuffer* buffer;
        int lockMode;
        int usage;
        int usageIndex;
        int firstVertex;
        int endVertex;
    };

    LockRecord* FindLock(int lockId);

    Pointer<VertexBuffer> memoryBuffer;
    Pointer<VertexBuffer> hardwareBuffer;
    Array<LockRecord> locks;
    bool uploadPending;
    bool hardwareNewer;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexInterface)
