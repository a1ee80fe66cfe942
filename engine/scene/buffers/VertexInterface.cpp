/*
 * Hands out numbered locks on the elements of a pair of vertex buffers and streams the memory one.
 * Lock asks the mirror which buffer to use and notes the choice in a slot; the data, stride and
 * unlock calls then find that slot by id, so they reach the same buffer even if the mirror would
 * now choose differently. Quantities and the declaration are answered from the memory buffer
 * alone, and only its link is saved.
 */
#include "engine/scene/buffers/VertexInterface.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/graph/LinkedObject.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexInterface, "Fm3.VertexInterface", Object)
FM3_IMPLEMENT_FACTORY(VertexInterface)

VertexInterface::VertexInterface() : locks(1, 1), uploadPending(false), hardwareNewer(false)
{
}

VertexInterface::VertexInterface(VertexBuffer* memoryBuffer) : VertexInterface()
{
    this->memoryBuffer = memoryBuffer;
}

VertexInterface::~VertexInterface() = default;

// The id is the index of the slot, and the first free slot is taken before the array grows. With
// ids 0 and 1 held, Unlock(0) frees slot 0 and the next Lock returns 0 again, so a caller must
// drop an id once it is unlocked.
int VertexInterface::Lock(int lockMode, int usage, int usageIndex, int firstVertex, int count)
{
    if (!memoryBuffer)
        return -1;
    int id = -1;
    for (int i = 0; i < locks.GetQuantity() && id < 0; ++i)
    {
        if (locks[i].lockId < 0)
            id = i;
    }
    // Starts out free, with id -1 and no buffer, so a refused LockRange below leaves a slot that
    // the next Lock can reuse. The end is exclusive: 10 vertices from 5 give 15.
    const LockRecord fresh{-1, nullptr, lockMode, usage, usageIndex, firstVertex, firstVertex + count};
    if (id < 0)
    {
        if (!locks.Append(fresh))
            return -1;
        id = locks.GetQuantity() - 1;
    }
    else
    {
        locks[id] = fresh;
    }

    // An element the memory buffer does not declare is looked for there,
    // where the lock then fails.
    const VertexDeclaration* declaration = memoryBuffer->GetDeclaration();
    const int accessMode = declaration && declaration->FindElement(usage, usageIndex) >= 0
                               ? declaration->GetAccessModeOf(usage, usageIndex)
                               : 2;
    VertexBuffer* chosen = Mirror().ChooseForLock(lockMode, accessMode);

    if (!chosen->LockRange(usage, usageIndex, firstVertex, count))
        return -1;
    locks[id].buffer = chosen;
    locks[id].lockId = id;
    return id;
}

int VertexInterface::LockAll(int lockMode, int usage, int usageIndex)
{
    return Lock(lockMode, usage, usageIndex, 0, memoryBuffer ? memoryBuffer->GetActiveQuantity() : 0);
}

// A free slot holds -1 and so never matches its own index, which makes unlocked ids fail here just
// as out-of-range ones do. The range test must come before the array is indexed.
VertexInterface::LockRecord* VertexInterface::FindLock(int lockId)
{
    if (lockId < 0 || lockId >= locks.GetQuantity() || locks[lockId].lockId != lockId ||
        !locks[lockId].buffer)
        return nullptr;
    return &locks[lockId];
}

void* VertexInterface::GetElementData(int lockId)
{
    LockRecord* lock = FindLock(lockId);
    return lock ? lock->buffer->GetElementPointer(lock->usage, lock->usageIndex, lock->firstVertex) : nullptr;
}

int VertexInterface::GetElementStride(int lockId)
{
    LockRecord* lock = FindLock(lockId);
    return lock ? lock->buffer->GetStride(lock->usage, lock->usageIndex) : 0;
}

void VertexInterface::Unlock(int lockId)
{
    LockRecord* lock = FindLock(lockId);
    if (!lock)
        return;
    // The buffer is released with the usage and index stored at Lock, before the slot is cleared.
    // An unknown id returns above and changes nothing.
    lock->buffer->Unlock(lock->usage, lock->usageIndex);
    lock->buffer = nullptr;
    lock->lockId = -1;
}

int VertexInterface::GetVertexQuantity() const
{
    return memoryBuffer ? memoryBuffer->GetVertexQuantity() : 0;
}

VertexDeclaration* VertexInterface::GetDeclaration() const
{
    return memoryBuffer ? memoryBuffer->GetDeclaration() : nullptr;
}

void VertexInterface::SetActiveQuantity(int n)
{
    Mirror().SetActiveQuantity(n);
}

void VertexInterface::SetHardwareBuffer(VertexBuffer* buffer, bool current)
{
    Mirror().SetHardware(buffer, current);
}

void VertexInterface::Synchronize()
{
    Mirror().Synchronize();
}

void VertexInterface::ReleaseDeviceBuffer()
{
    if (hardwareBuffer && hardwareBuffer->IsDeviceResource())
        hardwareBuffer = nullptr;
}

void VertexInterface::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    ReadLinkIds<1>(stream, record);
}

// Load has only read the id of the link; the pointer is set here, from the record that Load was
// given.
void VertexInterface::Link(Stream& stream, StreamLink* record)
{
    Object::Link(stream, record);
    if (!record)
        return;
    memoryBuffer = LinkedAs<VertexBuffer>(stream, record);
}

bool VertexInterface::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Object::Register(stream, owner, streamName))
        return false;
    if (memoryBuffer)
        memoryBuffer->Register(stream, this, streamName);
    return true;
}

void VertexInterface::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteLink(memoryBuffer.Get());
}

int VertexInterface::GetMemorySize() const
{
    // Object's own size already counts the base part, so only the difference is added. The lock
    // slots are counted by capacity, not by how many are in use.
    return Object::GetMemorySize() + static_cast<int>(sizeof(VertexInterface) - sizeof(Object)) +
           locks.GetMaxQuantity() * static_cast<int>(sizeof(LockRecord));
}

int VertexInterface::GetStreamSize(const StreamFormatVersion& version) const
{
    return Object::GetStreamSize(version) + 4;
}

} // namespace Fm3
