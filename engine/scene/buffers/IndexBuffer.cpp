/*
 * Holds the counts, access mode and shared flag of an index buffer and streams them. Copying is
 * written once here, on top of the Lock, GetPointer, GetStride and Unlock that derived classes
 * supply.
 */
#include "engine/scene/buffers/IndexBuffer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/VertexBuffer.h"

#include <cstdint>
#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(IndexBuffer, "Fm3.IndexBuffer", Object)
FM3_IMPLEMENT_ABSTRACT_FACTORY(IndexBuffer)

IndexBuffer::IndexBuffer() : indexCount(0), activeCount(0), shared(false), type(0)
{
}

// The active count starts from the clamped member, not the parameter, which relies on indexCount
// being declared first; a count of -5 gives 0 for both.
IndexBuffer::IndexBuffer(int type, int indexCount)
    : indexCount(indexCount < 0 ? 0 : indexCount), activeCount(this->indexCount), shared(false), type(type)
{
}

IndexBuffer::~IndexBuffer() = default;

bool IndexBuffer::CopyFrom(IndexBuffer* source)
{
    if (!source)
        return false;
    // This buffer's active count decides how much is copied, not the source's.
    const int count = GetActiveQuantity();
    const bool sourceLocked = source->Lock(0, count);
    const bool ownLocked = Lock(0, count);
    // Both locks are tried before either is checked, so the one that succeeded must be released
    // here.
    if (!sourceLocked || !ownLocked)
    {
        if (sourceLocked)
            source->Unlock();
        if (ownLocked)
            Unlock();
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(source->GetPointer(0));
    auto* out = static_cast<std::uint8_t*>(GetPointer(0));
    const int inStride = source->GetStride();
    const int outStride = GetStride();
    // Each side advances by its own stride, while only the four bytes of the index are copied.
    for (int i = 0; in && out && i < count; ++i, in += inStride, out += outStride)
        std::memmove(out, in, sizeof(std::int32_t));
    Unlock();
    source->Unlock();
    return true;
}

void IndexBuffer::SetActiveQuantity(int n)
{
    // With 6 indices, 9 becomes 6 and -1 becomes 0.
    activeCount = n < 0 ? 0 : (n > indexCount ? indexCount : n);
}

int IndexBuffer::GetActiveQuantity() const
{
    return activeCount;
}

int IndexBuffer::GetBufferType() const
{
    return type;
}

void IndexBuffer::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t values[3] = {};
    if (!stream.ReadValues4(3, values) || !stream.ReadBool(shared))
        return;
    // The counts are checked before they are stored: 4 active of 3 indices fails the stream and
    // leaves the old counts in place.
    if (values[0] < 0 || values[1] < 0 || values[1] > values[0])
    {
        Log::Error("IndexBuffer::Load %s: %d active of %d indices", GetName().GetText(), values[1],
                   values[0]);
        stream.Fail();
        return;
    }
    indexCount = values[0];
    activeCount = values[1];
    type = values[2];
}

// The base class refers to no further objects; a derived buffer that does overrides this.
void IndexBuffer::RegisterContents(Stream&, const char*)
{
}

bool IndexBuffer::Register(Stream& stream, Object* owner, const char* streamName)
{
    String name;
    const char* used = nullptr;
    if (!RegisterSharedBuffer(this, shared, stream, owner, streamName, name, used))
        return false;
    RegisterContents(stream, used);
    // True only when the helper left the name null; under a name the result is false, although the
    // contents have been registered.
    return used == nullptr;
}

void IndexBuffer::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(indexCount));
    stream.WriteValue4(static_cast<std::int32_t>(activeCount));
    stream.WriteValue4(static_cast<std::int32_t>(type));
    stream.WriteBool(shared);
}

int IndexBuffer::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(IndexBuffer) - sizeof(Object));
}

int IndexBuffer::GetStreamSize(const StreamFormatVersion& version) const
{
    // Three int32 values and one byte for the flag: 12 + 1.
    return Object::GetStreamSize(version) + 13;
}

} // namespace Fm3
