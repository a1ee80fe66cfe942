/*
 * Draws vertices as separate segments, a strip or a loop, chosen by two flags that UpdateType
 * turns into the geometry type. The active quantity stays within the vertex count; after loading,
 * that can be checked only in Link, once the vertices are known.
 */
#include "engine/scene/geometry/Polyline.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Polyline, "Fm3.Polyline", Geometry)
FM3_IMPLEMENT_FACTORY(Polyline)

Polyline::Polyline() : activeQuantity(0), closed(false), contiguous(false)
{
    UpdateType();
}

// The base is built first, so GetVertexQuantity already counts the new vertices when
// activeQuantity is initialised.
Polyline::Polyline(Vector3fArray* vertices, bool closed, bool contiguous)
    : Geometry(vertices), activeQuantity(GetVertexQuantity()), closed(closed), contiguous(contiguous)
{
    const int count = activeQuantity;
    auto* block =
        count > 0 ? static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * count)) : nullptr;
    // Index i names vertex i, so the line follows the vertex order.
    for (int i = 0; block && i < count; ++i)
        block[i] = i;
    indices = new IntArray(block ? count : 0, block, 1);
    UpdateType();
}

Polyline::~Polyline() = default;

void Polyline::UpdateType()
{
    // The closed flag matters only for contiguous lines; separate segments ignore it.
    geometryType = !contiguous ? LineSegments : (closed ? LineLoop : LineStrip);
}

void Polyline::SetActiveQuantity(int n)
{
    const int count = GetVertexQuantity();
    // With 10 vertices, 12 becomes 10 and -1 becomes 0.
    activeQuantity = n < 0 ? 0 : (n > count ? count : n);
}

void Polyline::SetFlags(bool newClosed, bool newContiguous)
{
    closed = newClosed;
    contiguous = newContiguous;
    UpdateType();
}

void Polyline::Load(Stream& stream, StreamLink* record)
{
    Geometry::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t active = 0;
    if (!stream.ReadValue4(active) || !stream.ReadBool(closed) || !stream.ReadBool(contiguous))
        return;
    // Stored unclamped because the vertices are not linked yet and their count would be wrong
    // here.
    activeQuantity = active;
    UpdateType();
}

void Polyline::Link(Stream& stream, StreamLink* record)
{
    Geometry::Link(stream, record);
    if (activeQuantity < 0 || activeQuantity > GetVertexQuantity())
    {
        Log::Error("Polyline::Link %s: active quantity %d of %d vertices", GetName().GetText(),
                   activeQuantity, GetVertexQuantity());
        // Passing the value back through the setter clamps it to the linked vertices.
        SetActiveQuantity(activeQuantity);
    }
}

void Polyline::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(activeQuantity));
    stream.WriteBool(closed);
    stream.WriteBool(contiguous);
}

int Polyline::GetMemorySize() const
{
    return Geometry::GetMemorySize() + static_cast<int>(sizeof(Polyline) - sizeof(Geometry));
}

int Polyline::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes for the active quantity and one for each flag.
    return Geometry::GetStreamSize(version) + 6;
}

} // namespace Fm3
