/*
 * Keeps the vertex arrays that feed a program's generic attributes, in three tables for two-,
 * three- and four-float vectors. The same index in each table means the same attribute, and
 * SetAttributeArray empties that index in all three before it stores, so setting one array
 * replaces an array of another width. The stream form follows the Shader part, table by table in
 * order of width. Load, Link and Save must keep to that order, because counts and ids are told
 * apart by position alone.
 */
#include "engine/scene/shader/VertexShader.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexShader, "Fm3.VertexShader", Shader)
FM3_IMPLEMENT_FACTORY(VertexShader)

namespace
{

// Gives a table its full number of slots from the start, so a new shader can take an array for any
// attribute.
template <typename A>
void MakeSlots(Array<Pointer<A>>& table)
{
    table.SetCapacity(VertexShader::AttributeSlotCount, false);
    table.SetQuantity(VertexShader::AttributeSlotCount);
}

// An empty table, which a stream can leave behind, has no element to return, so the result is a
// null pointer.
template <typename A>
Pointer<A> SlotOf(const Array<Pointer<A>>& table, int i)
{
    // The engine array clamps the index into the table.
    return table.GetQuantity() > 0 ? table[i] : Pointer<A>();
}

// Reads a table's slot count and its links; false when the stream fails.
template <typename A>
bool LoadTable(Stream& stream, StreamLink* record, Array<Pointer<A>>& table, const String& name)
{
    int count = 0;
    // The 4 is the stream size of one link. A bad count returns before the table is touched, so
    // its old slots remain.
    if (!stream.ReadCount(count, 4))
    {
        Log::Error("VertexShader::Load %s: bad attribute slot count", name.GetText());
        return false;
    }
    table.RemoveAll();
    table.SetCapacity(count > 0 ? count : 1, false);
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return false;
        if (record)
            record->AddId(id);
        // Empty for now; LinkTable later fills the slots in the order in which the ids were added.
        table.Append(Pointer<A>());
    }
    return true;
}

// Needs a record, which the caller has checked. Each slot takes exactly one id, even when its
// object is missing or of the wrong type, so the following table starts at its own first id.
template <typename A>
void LinkTable(Stream& stream, StreamLink* record, Array<Pointer<A>>& table, const String& name)
{
    for (int i = 0; i < table.GetQuantity(); ++i)
    {
        Object* target = stream.GetLinkedObject(record->GetNextId());
        // A two-float array stored where a three-float one belongs would be read with the wrong
        // element size, so the slot is emptied instead.
        if (target && !target->IsKindOf(A::ClassType()))
        {
            Log::Error("VertexShader::Link %s: attribute %d is a %s, no %s", name.GetText(), i,
                       target->GetType()->GetName(), A::ClassType().GetName());
            target = nullptr;
        }
        table[i] = static_cast<A*>(target);
    }
}

template <typename A>
void RegisterTable(Stream& stream, Object* owner, const char* streamName, Array<Pointer<A>>& table)
{
    for (int i = 0; i < table.GetQuantity(); ++i)
    {
        if (table[i])
            table[i]->Register(stream, owner, streamName);
    }
}

// Empty slots are written as links too, so the position of an array, which is its attribute
// number, survives a save and load.
template <typename A>
void SaveTable(Stream& stream, const Array<Pointer<A>>& table)
{
    stream.WriteValue4(static_cast<std::int32_t>(table.GetQuantity()));
    for (int i = 0; i < table.GetQuantity(); ++i)
        stream.WriteLink(table[i].Get());
}

} // namespace

VertexShader::VertexShader() : VertexShader(VertexProgram)
{
}

// Subclasses with another program kind come through here as well and get the same slots.
VertexShader::VertexShader(int programKind) : Shader(programKind)
{
    MakeSlots(attributes2);
    MakeSlots(attributes3);
    MakeSlots(attributes4);
}

VertexShader::~VertexShader() = default;

Pointer<Vector2fArray> VertexShader::GetAttributeVector2Array(int i) const
{
    return SlotOf(attributes2, i);
}

Pointer<Vector3fArray> VertexShader::GetAttributeVector3Array(int i) const
{
    return SlotOf(attributes3, i);
}

Pointer<Vector4fArray> VertexShader::GetAttributeVector4Array(int i) const
{
    return SlotOf(attributes4, i);
}

// Expects an index that is not negative, which the callers check. Each table is tested on its own
// because loaded tables can differ in length.
void VertexShader::ClearSlot(int i)
{
    if (i < attributes2.GetQuantity())
        attributes2[i] = nullptr;
    if (i < attributes3.GetQuantity())
        attributes3[i] = nullptr;
    if (i < attributes4.GetQuantity())
        attributes4[i] = nullptr;
}

// An index outside the slots is ignored and nothing is cleared. A null array simply leaves the
// attribute without data.
void VertexShader::SetAttributeArray(int i, Vector2fArray* array)
{
    if (i < 0 || i >= AttributeSlotCount)
        return;
    ClearSlot(i);
    // A loaded table may be too short: if the stream held no slots for this width, even slot 0 is
    // missing. Growing to the full count covers any index that passed the test above.
    if (attributes2.GetQuantity() <= i)
        attributes2.SetQuantity(AttributeSlotCount);
    attributes2[i] = array;
}

void VertexShader::SetAttributeArray(int i, Vector3fArray* array)
{
    if (i < 0 || i >= AttributeSlotCount)
        return;
    ClearSlot(i);
    if (attributes3.GetQuantity() <= i)
        attributes3.SetQuantity(AttributeSlotCount);
    attributes3[i] = array;
}

void VertexShader::SetAttributeArray(int i, Vector4fArray* array)
{
    if (i < 0 || i >= AttributeSlotCount)
        return;
    ClearSlot(i);
    if (attributes4.GetQuantity() <= i)
        attributes4.SetQuantity(AttributeSlotCount);
    attributes4[i] = array;
}

// Replaces the slots made by the constructor with as many as the stream has. The first table that
// fails ends the load, and the tables after it are not touched.
void VertexShader::Load(Stream& stream, StreamLink* record)
{
    Shader::Load(stream, record);
    if (stream.HasError())
        return;
    if (!LoadTable(stream, record, attributes2, GetName()) ||
        !LoadTable(stream, record, attributes3, GetName()))
        return;
    LoadTable(stream, record, attributes4, GetName());
}

// The Shader part must go first, since it takes the ids of the constants, which Load recorded
// ahead of the attribute ids.
void VertexShader::Link(Stream& stream, StreamLink* record)
{
    Shader::Link(stream, record);
    if (!record)
        return;
    LinkTable(stream, record, attributes2, GetName());
    LinkTable(stream, record, attributes3, GetName());
    LinkTable(stream, record, attributes4, GetName());
}

// Arrays are registered only when the Shader part returned true, with this shader as their owner.
bool VertexShader::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Shader::Register(stream, owner, streamName))
        return false;
    RegisterTable(stream, this, streamName, attributes2);
    RegisterTable(stream, this, streamName, attributes3);
    RegisterTable(stream, this, streamName, attributes4);
    return true;
}

void VertexShader::Save(Stream& stream)
{
    Shader::Save(stream);
    SaveTable(stream, attributes2);
    SaveTable(stream, attributes3);
    SaveTable(stream, attributes4);
}

// Counts the slots by capacity, over all three tables. The vertex arrays they point to are not
// included.
int VertexShader::GetMemorySize() const
{
    return Shader::GetMemorySize() + static_cast<int>(sizeof(VertexShader) - sizeof(Shader)) +
           static_cast<int>(sizeof(void*)) *
               (attributes2.GetMaxQuantity() + attributes3.GetMaxQuantity() + attributes4.GetMaxQuantity());
}

// The 12 bytes are the three slot counts. Tables of 16, 16 and 16 slots would add 12 + 4 * 48 =
// 204 bytes, whether the slots are filled or empty.
int VertexShader::GetStreamSize(const StreamFormatVersion& version) const
{
    return Shader::GetStreamSize(version) + 12 +
           4 * (attributes2.GetQuantity() + attributes3.GetQuantity() + attributes4.GetQuantity());
}

} // namespace Fm3
