/*
 * Hands out index data for reading or writing from either a memory buffer or its hardware copy,
 * and keeps the two in step. Lock remembers the first index and lets a BufferMirror over both
 * buffers and the two state flags choose which one to lock; GetIndexPointer then works from that
 * remembered index, so it belongs between Lock and Unlock. Only the memory buffer is registered,
 * saved and linked; the hardware one is set at run time through SetHardwareBuffer.
 */
#include "engine/scene/buffers/IndexInterface.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/graph/LinkedObject.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(IndexInterface, "Fm3.IndexInterface", Object)
FM3_IMPLEMENT_FACTORY(IndexInterface)

IndexInterface::IndexInterface() : uploadPending(false), hardwareNewer(false), lockStart(0)
{
}

IndexInterface::IndexInterface(IndexBuffer* memoryBuffer) : IndexInterface()
{
    this->memoryBuffer = memoryBuffer;
}

IndexInterface::~IndexInterface() = default;

IndexBuffer* IndexInterface::Lock(int lockMode, int firstIndex, int count)
{
    if (!memoryBuffer)
        return nullptr;
    // One start is kept per interface, so a second Lock changes what GetIndexPointer returns for a
    // buffer locked earlier.
    lockStart = firstIndex;
    // Without a hardware buffer the type passed on is -1.
    const int type = hardwareBuffer ? hardwareBuffer->GetBufferType() : -1;
    IndexBuffer* chosen = Mirror().ChooseForLock(lockMode, type);
    return chosen->Lock(firstIndex, count) ? chosen : nullptr;
}

IndexBuffer* IndexInterface::LockAll(int lockMode)
{
    // Covers the active indices, which may be fewer than GetIndexQuantity reports.
    return Lock(lockMode, 0, memoryBuffer ? memoryBuffer->GetActiveQuantity() : 0);
}

void* IndexInterface::GetIndexPointer(IndexBuffer* buffer)
{
    return buffer ? buffer->GetPointer(lockStart) : nullptr;
}

int IndexInterface::GetStride(IndexBuffer* buffer)
{
    return buffer ? buffer->GetStride() : 0;
}

void IndexInterface::Unlock(IndexBuffer* buffer)
{
    // A null or foreign buffer is ignored.
    if (buffer && (buffer == memoryBuffer.Get() || buffer == hardwareBuffer.Get()))
        buffer->Unlock();
}

int IndexInterface::GetIndexQuantity() const
{
    return memoryBuffer ? memoryBuffer->GetIndexQuantity() : 0;
}

void IndexInterface::SetActiveQuantity(int n)
{
    Mirror().SetActiveQuantity(n);
}

void IndexInterface::SetHardwareBuffer(IndexBuffer* buffer, bool current)
{
    Mirror().SetHardware(buffer, current);
}

void IndexInterface::Synchronize()
{
    Mirror().Synchronize();
}

void IndexInterface::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    // Reads the one id that Link later resolves to the memory buffer.
    ReadLinkIds<1>(stream, record);
}

void IndexInterface::Link(Stream& stream, StreamLink* record)
{
    Object::Link(stream, record);
    if (!record)
        return;
    memoryBuffer = LinkedAs<IndexBuffer>(stream, record);
}

bool IndexInterface::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Object::Register(stream, owner, streamName))
        return false;
    if (memoryBuffer)
        memoryBuffer->Register(stream, this, streamName);
    return true;
}

void IndexInterface::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteLink(memoryBuffer.Get());
}

int IndexInterface::GetMemorySize() const
{
    // Counts the object alone, not the buffers it points to.
    return Object::GetMemorySize() + static_cast<int>(sizeof(IndexInterface) - sizeof(Object));
}

int IndexInterface::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 4 bytes are the memory buffer's link id.
    return Object::GetStreamSize(version) + 4;
}

} // namespace Fm3
