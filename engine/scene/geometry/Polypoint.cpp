/*
 * Holds how many leading vertices of a geometry count as points, and streams that number after the
 * Geometry part. Load takes the number as read, and Link brings it into range once the Geometry
 * part has been linked. Save writes the same four bytes that GetStreamSize adds.
 */
#include "engine/scene/geometry/Polypoint.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Polypoint, "Fm3.Polypoint", Geometry)
FM3_IMPLEMENT_FACTORY(Polypoint)

Polypoint::Polypoint() : activeQuantity(0)
{
    geometryType = Points;
}

Polypoint::~Polypoint() = default;

void Polypoint::SetActiveQuantity(int n)
{
    const int count = GetVertexQuantity();
    activeQuantity = n < 0 ? 0 : (n > count ? count : n);
}

void Polypoint::Load(Stream& stream, StreamLink* record)
{
    Geometry::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t active = 0;
    // A failed read leaves the earlier count in place.
    if (stream.ReadValue4(active))
        activeQuantity = active;
}

void Polypoint::Link(Stream& stream, StreamLink* record)
{
    Geometry::Link(stream, record);
    if (activeQuantity < 0 || activeQuantity > GetVertexQuantity())
    {
        Log::Error("Polypoint::Link %s: active quantity %d of %d vertices", GetName().GetText(),
                   activeQuantity, GetVertexQuantity());
        // Clamping comes after the message so that the log shows the raw value: with 8 vertices,
        // 12 becomes 8 and -3 becomes 0.
        SetActiveQuantity(activeQuantity);
    }
}

void Polypoint::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(activeQuantity));
}

int Polypoint::GetMemorySize() const
{
    return Geometry::GetMemorySize() + static_cast<int>(sizeof(Polypoint) - sizeof(Geometry));
}

int Polypoint::GetStreamSize(const StreamFormatVersion& version) const
{
    return Geometry::GetStreamSize(version) + 4;
}

} // namespace Fm3
