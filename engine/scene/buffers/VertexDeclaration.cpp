/*
 * Describes the elements of a vertex and answers lookups and comparisons on them. The element list
 * keeps the order in which elements were added, while a second list holds one packed number per
 * element in sorted order. Lookups scan the elements; Equals and IsDisjoint use only the keys.
 * Whatever changes the elements must therefore call RebuildKeys afterwards, as appending and
 * loading do.
 */
#include "engine/scene/buffers/VertexDeclaration.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

#include <algorithm>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexDeclaration, "Fm3.VertexDeclaration", Object)
FM3_IMPLEMENT_FACTORY(VertexDeclaration)

namespace
{

// Indexed by element type, so the entries must stay in step with the type numbers and TypeCount.
constexpr int TypeSizes[VertexDeclaration::TypeCount] = {4, 8, 12, 16, 4, 2, 4, 6, 8, 4, 4, 4};

} // namespace

VertexDeclaration::VertexDeclaration() : elements(1, 1), keys(1, 1)
{
}

VertexDeclaration::~VertexDeclaration() = default;

int VertexDeclaration::GetTypeSize(int type)
{
    return type >= 0 && type < TypeCount ? TypeSizes[type] : 0;
}

void VertexDeclaration::GetElement(int i, int& usage, int& type, int& usageIndex, int& accessMode) const
{
    const Element& e = elements[i];
    usage = e.usage;
    type = e.type;
    usageIndex = e.usageIndex;
    accessMode = e.accessMode;
}

int VertexDeclaration::FindElement(int usage, int usageIndex) const
{
    // A later element with the same usage and usage index is never returned, though it still has
    // its own key.
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        if (elements[i].usage == usage && elements[i].usageIndex == usageIndex)
            return i;
    }
    return -1;
}

int VertexDeclaration::GetTypeOf(int usage, int usageIndex) const
{
    // FindElement gives -1 for a missing element, which is no valid index, so the element must be
    // known to exist.
    return elements[FindElement(usage, usageIndex)].type;
}

int VertexDeclaration::GetAccessModeOf(int usage, int usageIndex) const
{
    return elements[FindElement(usage, usageIndex)].accessMode;
}

bool VertexDeclaration::AppendElement(int type, int usage, int usageIndex, int accessMode)
{
    // Each value must fit the byte it is stored in. Access mode is held only to that range, 0 to
    // 255, not to the modes in use.
    if (type < 0 || type >= TypeCount || usage < 0 || usage >= UsageLimit || usageIndex < 0 ||
        usageIndex >= UsageLimit || accessMode < 0 || accessMode > 255)
        return false;
    elements.Append(Element{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(usage),
                            static_cast<std::uint8_t>(usageIndex), static_cast<std::uint8_t>(accessMode)});
    RebuildKeys();
    return true;
}

void VertexDeclaration::AppendElements(const VertexDeclaration& other)
{
    // The loop reads the quantity on each pass, so walking the live array while appending to it
    // would never end.
    const Array<Element> source = other.elements; // other may be this declaration
    for (int i = 0; i < source.GetQuantity(); ++i)
        elements.Append(source[i]);
    RebuildKeys();
}

// Sorted keys make the order of adding irrelevant, but a difference in access mode alone makes two
// declarations unequal.
bool VertexDeclaration::Equals(const VertexDeclaration& other) const
{
    if (keys.GetQuantity() != other.keys.GetQuantity())
        return false;
    for (int i = 0; i < keys.GetQuantity(); ++i)
    {
        if (keys[i] != other.keys[i])
            return false;
    }
    return true;
}

bool VertexDeclaration::IsDisjoint(const VertexDeclaration& other) const
{
    int i = 0;
    int j = 0;
    // Walks both sorted lists together, always stepping past the smaller key. With keys 1, 4 and
    // 2, 4 it passes 1, then 2, then meets 4 on both sides and returns false. Running out of
    // either list means nothing is shared.
    while (i < keys.GetQuantity() && j < other.keys.GetQuantity())
    {
        if (keys[i] == other.keys[j])
            return false;
        if (keys[i] < other.keys[j])
            ++i;
        else
            ++j;
    }
    return true;
}

void VertexDeclaration::RebuildKeys()
{
    keys.RemoveAll();
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        const Element& e = elements[i];
        // Type sits in the top byte, then usage, usage index and access mode: 2, 3, 0, 1 gives
        // 0x02030001. Each field has its own eight bits, so different elements cannot share a key.
        keys.Append(static_cast<std::uint32_t>(e.type) << 24 | static_cast<std::uint32_t>(e.usage) << 16 |
                    static_cast<std::uint32_t>(e.usageIndex) << 8 | e.accessMode);
    }
    // Equals and IsDisjoint depend on this ascending order.
    std::sort(keys.GetArray(), keys.GetArray() + keys.GetQuantity());
}

void VertexDeclaration::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    if (!stream.ReadCount(count, 4))
        return;
    elements.RemoveAll();
    for (int i = 0; i < count; ++i)
    {
        Element e{};
        if (!stream.ReadByte(e.type) || !stream.ReadByte(e.usage) || !stream.ReadByte(e.usageIndex) ||
            !stream.ReadByte(e.accessMode))
            return;
        // The memory buffer indexes its lookup tables by usage and usage
        // index, and the type size table by type.
        if (e.usage >= UsageLimit || e.usageIndex >= UsageLimit || e.type >= TypeCount)
        {
            Log::Error("VertexDeclaration::Load element %d has usage %d, usage index %d, type %d", i, e.usage,
                       e.usageIndex, e.type);
            stream.Fail();
            return;
        }
        elements.Append(e);
    }
    // Keys are not part of the stream, so they are derived again from the loaded elements.
    RebuildKeys();
}

void VertexDeclaration::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(elements.GetQuantity()));
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        const Element& e = elements[i];
        stream.WriteByte(e.type);
        stream.WriteByte(e.usage);
        stream.WriteByte(e.usageIndex);
        stream.WriteByte(e.accessMode);
    }
}

int VertexDeclaration::GetMemorySize() const
{
    // Counts the allocated capacity of both arrays, not just the slots in use, at four bytes an
    // entry.
    return Object::GetMemorySize() + static_cast<int>(sizeof(VertexDeclaration) - sizeof(Object)) +
           elements.GetMaxQuantity() * 4 + keys.GetMaxQuantity() * 4;
}

int VertexDeclaration::GetStreamSize(const StreamFormatVersion& version) const
{
    // The count takes four bytes and each element four more, so three elements add 16 bytes to the
    // Object part.
    return Object::GetStreamSize(version) + 4 + 4 * elements.GetQuantity();
}

} // namespace Fm3
