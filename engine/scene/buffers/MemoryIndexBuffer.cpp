/*
 * Serves index data straight from a shared IntArray, so locking and unlocking have nothing to do.
 * Loading takes two passes: Load records the array's id, and Link turns it into a pointer and
 * checks the declared counts against what the array really holds.
 */
#include "engine/scene/buffers/MemoryIndexBuffer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/IntArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MemoryIndexBuffer, "Fm3.MemoryIndexBuffer", IndexBuffer)
FM3_IMPLEMENT_FACTORY(MemoryIndexBuffer)

MemoryIndexBuffer::MemoryIndexBuffer() = default;

// A null array gives a buffer of zero indices.
MemoryIndexBuffer::MemoryIndexBuffer(int type, IntArray* indices)
    : IndexBuffer(type, indices ? indices->GetQuantity() : 0), indices(indices)
{
}

MemoryIndexBuffer::~MemoryIndexBuffer() = default;

bool MemoryIndexBuffer::Lock(int, int)
{
    return true;
}

void MemoryIndexBuffer::Unlock()
{
}

void* MemoryIndexBuffer::GetPointer(int firstIndex)
{
    if (!indices || !indices->GetData())
        return nullptr;
    // The offset is in 32-bit indices, not bytes: firstIndex 6 lies 24 bytes in. The caller keeps
    // it within the array.
    return indices->GetData() + firstIndex;
}

IntArray* MemoryIndexBuffer::GetIndices() const
{
    return indices;
}

void MemoryIndexBuffer::Load(Stream& stream, StreamLink* record)
{
    IndexBuffer::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t id = 0;
    if (stream.ReadValue4(id) && record)
        record->AddId(id);
}

void MemoryIndexBuffer::Link(Stream& stream, StreamLink* record)
{
    IndexBuffer::Link(stream, record);
    if (!record)
        return;
    // Ids come back in the order Load added them, so the base class must take its own first.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // A linked object of another type counts as no array, which leaves zero indices held.
    indices = target && target->IsKindOf(IntArray::ClassType()) ? static_cast<IntArray*>(target) : nullptr;
    const int held = indices ? indices->GetQuantity() : 0;
    if (held < indexCount)
    {
        // Copies and draws would read past the array.
        Log::Error("MemoryIndexBuffer::Link %s: %d indices declared, %d held", GetName().GetText(),
                   indexCount, held);
        // With 36 declared and 30 held, indexCount becomes 30; an activeCount of 36 drops to 30,
        // while one of 12 stays.
        indexCount = held;
        if (activeCount > held)
            activeCount = held;
    }
}

void MemoryIndexBuffer::RegisterContents(Stream& stream, const char* streamName)
{
    if (indices)
        indices->Register(stream, this, streamName);
}

void MemoryIndexBuffer::Save(Stream& stream)
{
    IndexBuffer::Save(stream);
    stream.WriteLink(indices.Get());
}

int MemoryIndexBuffer::GetMemorySize() const
{
    return IndexBuffer::GetMemorySize() + static_cast<int>(sizeof(MemoryIndexBuffer) - sizeof(IndexBuffer));
}

int MemoryIndexBuffer::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 4 bytes are the array's link id.
    return IndexBuffer::GetStreamSize(version) + 4;
}

} // namespace Fm3
