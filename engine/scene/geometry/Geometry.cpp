/*
 * Holds the arrays and model bound of a drawable leaf and hands itself to the renderer. Before a
 * draw, GatherRenderStates stores the states and lights that reach the leaf, and ComputeWorldBound
 * derives the world bound from the model bound. Loading takes two steps: Load reads link ids, then
 * Link turns them into pointers once the objects exist. Indices are tested against the vertex
 * count in Link, and again through IndicesDrawableWithin against the count a renderer is about to
 * draw.
 */
#include "engine/scene/geometry/Geometry.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/graph/GatheredRenderStates.h"
#include "engine/scene/graph/LinkedObject.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Geometry, "Fm3.Geometry", Spatial)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Geometry)

Geometry::Geometry() : stateSlots{}, modelBound(new SphereBV), geometryType(Points), gatheredLights(8, 8)
{
}

Geometry::Geometry(Vector3fArray* vertices) : Geometry()
{
    this->vertices = vertices;
    // The delegated constructor has already made the sphere that this call fits. Inside a
    // constructor the virtual call runs Geometry's own version, even when a derived object is
    // being built.
    UpdateModelBound();
}

Geometry::~Geometry() = default;

void Geometry::UpdateModelData(bool updateNormals)
{
    UpdateModelBound();
    if (updateNormals)
        UpdateModelNormals();
}

void Geometry::UpdateModelBound()
{
    profilingTimer->Start("Geometry::UpdateModelBound");
    // The bound is handed null when no vertices are set.
    modelBound->ComputeFromData(vertices.Get());
    profilingTimer->Stop("Geometry::UpdateModelBound");
}

void Geometry::UpdateModelNormals()
{
}

Vector3fArray* Geometry::GetVertices() const
{
    return vertices;
}

void Geometry::SetVertices(Vector3fArray* newVertices)
{
    // The model bound keeps its old fit; UpdateModelBound or UpdateModelData must follow for
    // culling and picking to match the new positions.
    vertices = newVertices;
}

Vector3fArray* Geometry::GetNormals() const
{
    return normals;
}

void Geometry::SetNormals(Vector3fArray* newNormals)
{
    normals = newNormals;
}

IntArray* Geometry::GetIndices() const
{
    return indices;
}

void Geometry::SetIndices(IntArray* newIndices)
{
    indices = newIndices;
}

BoundingVolume* Geometry::GetModelBound() const
{
    return modelBound;
}

void Geometry::SetModelBound(BoundingVolume* bound)
{
    if (bound)
        modelBound = bound;
}

int Geometry::GetVertexQuantity() const
{
    return vertices ? vertices->GetQuantity() : 0;
}

GlobalState* Geometry::GetState(int kind) const
{
    return GlobalState::OrDefault(GetStateSlot(kind), kind);
}

GlobalState* Geometry::GetStateSlot(int kind) const
{
    // Reads the owning pointers in states; stateSlots holds the same gathered states as raw
    // pointers for the renderer.
    return GatheredRenderStates::StateOf(states, kind);
}

Light* Geometry::GetGatheredLight(int i) const
{
    return GatheredRenderStates::LightOf(gatheredLights, i);
}

bool Geometry::IndicesFitVertices() const
{
    if (!indices)
        return true;
    const int count = GetVertexQuantity();
    const std::int32_t* data = indices->GetData();
    for (int i = 0; i < indices->GetQuantity(); ++i)
    {
        // With 4 vertices the indices 0 to 3 pass, while 4 or -1 fails. Without vertices the count
        // is 0, so a single index is enough to fail.
        if (data[i] < 0 || data[i] >= count)
            return false;
    }
    return true;
}

bool Geometry::IndicesDrawableWithin(int count) const
{
    const IntArray* array = indices;
    if (!array)
        return true;
    const std::int32_t* data = array->GetData();
    // An array without a block counts as empty, so the scan below never reads through null.
    const int quantity = data ? array->GetQuantity() : 0;
    IndexRange& range = drawnRange;
    // The cached range is keyed on the array, its block and its length, not on the index values. A
    // draw with the same three skips the scan.
    if (range.indices != array || range.data != data || range.quantity != quantity)
    {
        // Resetting the refused count to -1 lets a new index array be reported even if it fails
        // for the same count as the old one.
        range = IndexRange{array, data, quantity, 0, -1, -1};
        for (int i = 0; i < quantity; ++i)
        {
            // The first element seeds both limits, so the placeholder values 0 and -1 do not take
            // part in the comparison.
            if (i == 0 || data[i] < range.smallest)
                range.smallest = data[i];
            if (i == 0 || data[i] > range.largest)
                range.largest = data[i];
        }
    }
    // Indices 0, 2 and 5 give the range 0 to 5: a count of 6 passes, since 5 < 6, and a count of 5
    // is refused.
    if (quantity == 0 || (range.smallest >= 0 && range.largest < count))
        return true;
    // Repeated draws with the same count stay silent after the first error line; a refusal for a
    // different count is logged again.
    if (range.refusedCount != count)
    {
        range.refusedCount = count;
        Log::Error("Geometry %s: indices from %d to %d do not fit the %d vertices drawn; not drawn",
                   GetName().GetText(), range.smallest, range.largest, count);
    }
    return false;
}

void Geometry::FetchParts(bool forDraw) const
{
    Spatial::FetchParts(forDraw);
    // The world update reads the model bound through its pointer, so its memory is requested
    // early, at three addresses 64 bytes apart. A prefetch is only a hint and does not fault if an
    // address lies past the object.
    if (!forDraw && modelBound)
    {
        const char* bytes = reinterpret_cast<const char*>(modelBound.Get());
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
        __builtin_prefetch(bytes + 128);
    }
}

void Geometry::ComputeWorldBound()
{
    // There is no null test because the constructor makes a sphere, and SetModelBound and Link
    // replace it only with a bound that is not null.
    modelBound->TransformBy(world, worldBound);
}

void Geometry::GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack)
{
    GatheredRenderStates::Gather(stacks, lightStack, states, stateSlots, gatheredLights);
}

void Geometry::Draw(Renderer* renderer, bool)
{
    renderer->DrawGeometry(this);
}

Object* Geometry::FindObjectNamed(const String& objectName)
{
    // The first match wins, so the order of the searches decides between objects of the same name.
    // The index array is not searched.
    if (Object* found = Spatial::FindObjectNamed(objectName))
        return found;
    if (vertices)
    {
        if (Object* found = vertices->FindObjectNamed(objectName))
            return found;
    }
    if (normals)
    {
        if (Object* found = normals->FindObjectNamed(objectName))
            return found;
    }
    return modelBound ? modelBound->FindObjectNamed(objectName) : nullptr;
}

void Geometry::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Spatial::CollectObjectsNamed(objectName, found);
    if (vertices)
        vertices->CollectObjectsNamed(objectName, found);
    if (normals)
        normals->CollectObjectsNamed(objectName, found);
    if (modelBound)
        modelBound->CollectObjectsNamed(objectName, found);
}

void Geometry::Load(Stream& stream, StreamLink* record)
{
    Spatial::Load(stream, record);
    if (stream.HasError())
        return;
    // Four ids for the four links that Save writes; the count and the order in Load, Link and Save
    // must change together.
    ReadLinkIds<4>(stream, record);
}

void Geometry::Link(Stream& stream, StreamLink* record)
{
    Spatial::Link(stream, record);
    if (!record)
        return;
    vertices = LinkedAs<Vector3fArray>(stream, record);
    normals = LinkedAs<Vector3fArray>(stream, record);
    // A missing bound keeps the constructor's sphere, which ComputeWorldBound needs.
    if (BoundingVolume* bound = LinkedAs<BoundingVolume>(stream, record))
        modelBound = bound;
    indices = LinkedAs<IntArray>(stream, record);
    // This test has to come after both the vertices and the indices are assigned, as it compares
    // one with the other.
    if (!IndicesFitVertices())
    {
        // Drawing or picking would read past the vertices.
        Log::Error("Geometry::Link %s: an index is not below the vertex quantity %d", GetName().GetText(),
                   GetVertexQuantity());
        // Held, not released: the stream that loaded the array may not
        // have linked it yet.
        refusedIndices = indices;
        indices = nullptr;
    }
}

bool Geometry::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the base declines, the parts are left alone too and the caller gets false.
    if (!Spatial::Register(stream, owner, streamName))
        return false;
    if (vertices)
        vertices->Register(stream, this, streamName);
    if (normals)
        normals->Register(stream, this, streamName);
    if (modelBound)
        modelBound->Register(stream, this, streamName);
    if (indices)
        indices->Register(stream, this, streamName);
    return true;
}

void Geometry::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.WriteLink(vertices.Get());
    stream.WriteLink(normals.Get());
    stream.WriteLink(modelBound.Get());
    stream.WriteLink(indices.Get());
}

int Geometry::GetMemorySize() const
{
    // Adds the members beyond Spatial and the light array's allocated slots, used or not. The
    // vertex, normal and index arrays are not counted here.
    return Spatial::GetMemorySize() + static_cast<int>(sizeof(Geometry) - sizeof(Spatial)) +
           gatheredLights.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<Light>));
}

int Geometry::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four links of 4 bytes each, matching Save.
    return Spatial::GetStreamSize(version) + 16;
}

} // namespace Fm3
