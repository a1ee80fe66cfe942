/*
 * Holds what vertex buffers have in common: the declaration, the vertex counts, element copying
 * and streaming. Copying goes through the virtual lock, pointer and stride calls, so source and
 * destination may store their vertices differently. Streaming takes two steps: Load reads the
 * plain values and notes the declaration's id, then Link turns that id into a pointer.
 * Registration passes the stream name chosen for the buffer on to its declaration.
 */
#include "engine/scene/buffers/VertexBuffer.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cstdint>
#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexBuffer, "Fm3.VertexBuffer", Object)
FM3_IMPLEMENT_ABSTRACT_FACTORY(VertexBuffer)

VertexBuffer::VertexBuffer() : vertexCount(0), activeCount(0), shared(false), acceptsMemoryElements(false)
{
}

// The parameter hides the member of the same name, so activeCount is set from this->vertexCount,
// the clamped value. That relies on vertexCount being declared before activeCount in the class.
VertexBuffer::VertexBuffer(VertexDeclaration* declaration, int vertexCount)
    : declaration(declaration), vertexCount(vertexCount < 0 ? 0 : vertexCount),
      activeCount(this->vertexCount), shared(false), acceptsMemoryElements(false)
{
}

VertexBuffer::~VertexBuffer() = default;

VertexDeclaration* VertexBuffer::GetDeclaration() const
{
    return declaration;
}

int VertexBuffer::GetVertexQuantity() const
{
    return vertexCount;
}

int VertexBuffer::GetActiveQuantity() const
{
    return activeCount;
}

void VertexBuffer::SetActiveQuantity(int n)
{
    activeCount = n < 0 ? 0 : (n > vertexCount ? vertexCount : n);
}

// Checks everything that can be refused before it takes a lock, then copies raw bytes for the
// active vertices.
bool VertexBuffer::CopyElement(VertexBuffer* source, int usage, int usageIndex)
{
    if (!source || source->GetActiveQuantity() != GetActiveQuantity())
        return false;
    VertexDeclaration* from = source->GetDeclaration();
    VertexDeclaration* to = GetDeclaration();
    // The type and access mode lookups below index with FindElement's result unchecked, so both
    // declarations must hold the element first.
    if (!from || !to || from->FindElement(usage, usageIndex) < 0 || to->FindElement(usage, usageIndex) < 0)
        return false;
    const int sourceMode = from->GetAccessModeOf(usage, usageIndex);
    if ((sourceMode == 1 || sourceMode == 2) && source->IsDeviceBuffer())
        return false;
    if (to->GetAccessModeOf(usage, usageIndex) == 2 && !acceptsMemoryElements)
        return false;
    const int type = from->GetTypeOf(usage, usageIndex);
    // No conversion is done, so the two types must be identical.
    if (to->GetTypeOf(usage, usageIndex) != type)
        return false;
    if (!source->Lock(usage, usageIndex))
        return false;
    if (!Lock(usage, usageIndex))
    {
        // The source is already locked here and must be released before giving up.
        source->Unlock(usage, usageIndex);
        return false;
    }

    const auto* in = static_cast<const std::uint8_t*>(source->GetElementPointer(usage, usageIndex, 0));
    auto* out = static_cast<std::uint8_t*>(GetElementPointer(usage, usageIndex, 0));
    bool copied = false;
    if (in && out)
    {
        const std::size_t size = static_cast<std::size_t>(VertexDeclaration::GetTypeSize(type));
        const int count = GetActiveQuantity();
        const int inStride = source->GetStride(usage, usageIndex);
        const int outStride = GetStride(usage, usageIndex);
        // When both strides equal the value size, the values lie back to back and one move does
        // it: 100 values of 12 bytes are 1200 bytes. With a stride of 32 on either side, the loop
        // moves 12 bytes per vertex and steps each pointer by its own stride.
        if (inStride == static_cast<int>(size) && outStride == static_cast<int>(size))
        {
            std::memmove(out, in, size * static_cast<std::size_t>(count));
        }
        else
        {
            for (int i = 0; i < count; ++i, in += inStride, out += outStride)
                std::memmove(out, in, size);
        }
        copied = true;
    }
    // Reached with null pointers too, so both locks are undone in either case.
    Unlock(usage, usageIndex);
    source->Unlock(usage, usageIndex);
    return copied;
}

bool VertexBuffer::CopyFrom(VertexBuffer* source)
{
    if (!source || source->GetActiveQuantity() != GetActiveQuantity())
        return false;
    VertexDeclaration* own = GetDeclaration();
    if (own)
    {
        // This buffer's declaration drives the loop, so elements found only in the source are
        // ignored. CopyElement's results are dropped: true means the active counts matched, not
        // that each element was copied.
        for (int i = 0; i < own->GetElementCount(); ++i)
            CopyElement(source, own->GetElementUsage(i), own->GetElementUsageIndex(i));
    }
    return true;
}

void VertexBuffer::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t id = 0;
    std::int32_t count = 0;
    if (!stream.ReadValue4(id) || !stream.ReadValue4(count) || !stream.ReadBool(shared))
        return;
    if (count < 0)
    {
        stream.Fail();
        return;
    }
    // The id is kept for Link, which must take ids back in the order they were added.
    if (record)
        record->AddId(id);
    vertexCount = count;
    // Copies move no vertices until SetActiveQuantity raises this again.
    activeCount = 0;
}

void VertexBuffer::Link(Stream& stream, StreamLink* record)
{
    Object::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // An id that leads to no object, or to one of another class, leaves the buffer without a
    // declaration.
    declaration = target && target->IsKindOf(VertexDeclaration::ClassType())
                      ? static_cast<VertexDeclaration*>(target)
                      : nullptr;
}

bool RegisterSharedBuffer(Object* buffer, bool shared, Stream& stream, Object* owner, const char* streamName,
                          String& usedName, const char*& usedStreamName)
{
    usedStreamName = streamName;
    if (shared && owner)
    {
        usedName = owner->GetName();
        // This points into usedName's text, so the caller must keep usedName alive and unchanged
        // while it uses the stream name.
        usedStreamName = usedName.GetText();
    }
    if (usedStreamName)
    {
        if (!stream.AddExternalReference(buffer, String(usedStreamName)))
            return false;
        stream.AppendExternal(buffer);
        return true;
    }
    if (!stream.AddLinkRecord(buffer, nullptr))
        return false;
    stream.AppendObject(buffer);
    return true;
}

bool VertexBuffer::Register(Stream& stream, Object* owner, const char* streamName)
{
    String name;
    const char* used = nullptr;
    if (!RegisterSharedBuffer(this, shared, stream, owner, streamName, name, used))
        return false;
    if (declaration)
        declaration->Register(stream, this, used);
    return used == nullptr;
}

void VertexBuffer::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteLink(declaration.Get());
    stream.WriteValue4(static_cast<std::int32_t>(vertexCount));
    stream.WriteBool(shared);
}

int VertexBuffer::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(VertexBuffer) - sizeof(Object));
}

int VertexBuffer::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes for the link, four for the vertex count and one for the shared flag; keep in step
    // with Save.
    return Object::GetStreamSize(version) + 9;
}

} // namespace Fm3
