/*
 * Carries one decal's extra data through search and streaming. Loading takes two passes: Load
 * reads the plain values and puts two link ids on the record, and Link later takes them off in the
 * same order and turns them into pointers. Save writes the fields in the order Load reads them.
 * The culled flag is not streamed, since it only describes the last update.
 */
#include "engine/effects/decal/Decal.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/Vector2fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Decal, "Fm3.Decal", Geometry)
FM3_IMPLEMENT_FACTORY(Decal)

Decal::Decal() : order(0), keep(false), culled(false)
{
    geometryType = Triangles;
}

Decal::~Decal() = default;

void Decal::UpdateModelNormals()
{
}

void Decal::SetUVs(Vector2fArray* array)
{
    uvs = array;
}

void Decal::SetColours(ColorRGBAArray* array)
{
    colours = array;
}

Object* Decal::FindObjectNamed(const String& objectName)
{
    if (Object* found = Geometry::FindObjectNamed(objectName))
        return found;
    if (uvs)
    {
        if (Object* found = uvs->FindObjectNamed(objectName))
            return found;
    }
    return colours ? colours->FindObjectNamed(objectName) : nullptr;
}

void Decal::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Geometry::CollectObjectsNamed(objectName, found);
    if (uvs)
        uvs->CollectObjectsNamed(objectName, found);
    if (colours)
        colours->CollectObjectsNamed(objectName, found);
}

void Decal::Load(Stream& stream, StreamLink* record)
{
    Geometry::Load(stream, record);
    if (stream.HasError())
        return;
    // Locals take the whole part before a member changes, so a short stream leaves order and keep
    // as they were and puts no ids on the record.
    std::uint32_t loadedOrder = 0;
    bool loadedKeep = false;
    std::uint32_t ids[2] = {};
    if (!stream.ReadValue4(loadedOrder) || !stream.ReadBool(loadedKeep) || !stream.ReadValues4(2, ids))
        return;
    order = loadedOrder;
    keep = loadedKeep;
    if (record)
    {
        record->AddId(ids[0]);
        record->AddId(ids[1]);
    }
}

void Decal::Link(Stream& stream, StreamLink* record)
{
    Geometry::Link(stream, record);
    if (!record)
        return;
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    // The static_cast checks nothing itself, so the type test has to come first; an id that leads
    // to no object or to another type gives null.
    uvs = linked && linked->IsKindOf(Vector2fArray::ClassType()) ? static_cast<Vector2fArray*>(linked) : nullptr;
    // Taken even when the first link gave null, so the ids that follow stay in step.
    linked = stream.GetLinkedObject(record->GetNextId());
    colours =
        linked && linked->IsKindOf(ColorRGBAArray::ClassType()) ? static_cast<ColorRGBAArray*>(linked) : nullptr;
}

bool Decal::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Geometry::Register(stream, owner, streamName))
        return false;
    if (uvs)
        uvs->Register(stream, this, streamName);
    if (colours)
        colours->Register(stream, this, streamName);
    return true;
}

void Decal::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.WriteValue4(order);
    stream.WriteBool(keep);
    stream.WriteLink(uvs.Get());
    stream.WriteLink(colours.Get());
}

int Decal::GetMemorySize() const
{
    return Geometry::GetMemorySize() + static_cast<int>(sizeof(Decal) - sizeof(Geometry));
}

int Decal::GetStreamSize(const StreamFormatVersion& version) const
{
    // Order takes 4 bytes, keep 1 and the two links 4 each: 4 + 1 + 8 = 13.
    return Geometry::GetStreamSize(version) + 13;
}

} // namespace Fm3
