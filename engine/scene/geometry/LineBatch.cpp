/*
 * Keeps fixed-size position and colour arrays that AddVertex fills from the front, with usedCount
 * as the next free element. Indices run in the order of adding, and the line mode chooses how they
 * join. Colours reach the renderer through a VertexColorEffect that shares the colour array, so
 * Link must keep colorEffect and colors in step with the effect that was loaded.
 */
#include "engine/scene/geometry/LineBatch.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/VertexColorEffect.h"

#include <new>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LineBatch, "Fm3.LineBatch", Geometry)
FM3_IMPLEMENT_FACTORY(LineBatch)

namespace
{

// Constructs each element in place, since the allocator returns raw memory. A failed allocation
// gives null, and the constructor then makes an array of length 0, so AddVertex returns false.
template <typename T>
T* NewBlock(int count)
{
    T* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * static_cast<std::size_t>(count)));
    for (int i = 0; block && i < count; ++i)
        new (block + i) T();
    return block;
}

} // namespace

LineBatch::LineBatch() : lineMode(Segments), lineColor(0.0f, 1.0f, 0.0f), usedCount(0)
{
    Vector3f* positions = NewBlock<Vector3f>(Capacity);
    vertices = new Vector3fArray(positions ? Capacity : 0, positions, 1);
    std::int32_t* order = NewBlock<std::int32_t>(Capacity);
    for (int i = 0; order && i < Capacity; ++i)
        order[i] = i;
    indices = new IntArray(order ? Capacity : 0, order, 1);
    ColorRGBA* block = NewBlock<ColorRGBA>(Capacity);
    colors = new ColorRGBAArray(block ? Capacity : 0, block, 1);
    geometryType = LineSegments;
    colorEffect = new VertexColorEffect(colors);
    SetActiveEffect(colorEffect);
}

LineBatch::~LineBatch() = default;

void LineBatch::SetLineMode(int mode)
{
    if (mode < Segments || mode > Loop)
        return;
    lineMode = mode;
    // Relies on Mode and the line types of Geometry::Type having the same order: Strip is 1 and
    // LineSegments is 1, which gives 2, LineStrip.
    geometryType = LineSegments + mode;
}

bool LineBatch::AddVertex(const Vector3f& position)
{
    // A loaded batch whose arrays stayed in another stream has none.
    if (!vertices || !colors || usedCount >= vertices->GetQuantity() || usedCount >= colors->GetQuantity())
        return false;
    vertices->GetData()[usedCount] = position;
    // The colour is copied when the vertex is added, so a later SetLineColor leaves earlier
    // vertices unchanged. Alpha is fixed at 1.
    colors->GetData()[usedCount] = ColorRGBA(lineColor.r, lineColor.g, lineColor.b, 1.0f);
    ++usedCount;
    return true;
}

ColorRGBAArray* LineBatch::GetColors() const
{
    return colors;
}

VertexColorEffect* LineBatch::GetColorEffect() const
{
    return colorEffect;
}

void LineBatch::Load(Stream& stream, StreamLink* record)
{
    Geometry::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t values[2] = {};
    if (!stream.ReadValues4(2, values))
        return;
    // Clamped to 0..1024: -5 becomes 0 and 2000 becomes 1024. The loaded arrays may be shorter, so
    // AddVertex also checks their own lengths.
    usedCount = values[0] < 0 ? 0 : (values[0] > Capacity ? Capacity : values[0]);
    lineMode = values[1];
    // A mode outside the enum leaves the geometry type as it was.
    if (lineMode >= Segments && lineMode <= Loop)
        geometryType = LineSegments + lineMode;
}

void LineBatch::Link(Stream& stream, StreamLink* record)
{
    Geometry::Link(stream, record);
    Effect* active = GetActiveEffect();
    // After loading, the active effect can differ from the one the constructor made. The kind test
    // makes the static_cast valid; another kind of effect leaves both members as they are.
    if (active && active != colorEffect.Get() && active->IsKindOf(VertexColorEffect::ClassType()))
    {
        colorEffect = static_cast<VertexColorEffect*>(active);
        colors = colorEffect->GetColorRGBAs();
    }
}

void LineBatch::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(usedCount));
    stream.WriteValue4(static_cast<std::int32_t>(lineMode));
}

int LineBatch::GetMemorySize() const
{
    return Geometry::GetMemorySize() + static_cast<int>(sizeof(LineBatch) - sizeof(Geometry));
}

int LineBatch::GetStreamSize(const StreamFormatVersion& version) const
{
    // The used count and the line mode, 4 bytes each.
    return Geometry::GetStreamSize(version) + 8;
}

} // namespace Fm3
