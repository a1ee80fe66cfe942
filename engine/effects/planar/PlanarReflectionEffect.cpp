/*
 * Holds a list of plane meshes, each with a reflectance, and names the renderer function that
 * draws them. Two arrays run in parallel under planeCount, which Resize sets and which the
 * accessors, searches and stream methods use as their bound. Loading takes two passes: Load reads
 * the reflectances and queues the mesh ids in the record, then Link turns those ids into pointers
 * in the same order. Save must write what Load reads, in that order.
 */
#include "engine/effects/planar/PlanarReflectionEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PlanarReflectionEffect, "Fm3.PlanarReflectionEffect", Effect)
FM3_IMPLEMENT_FACTORY(PlanarReflectionEffect)

PlanarReflectionEffect::PlanarReflectionEffect() : planeCount(0), reflectionPlanes(0, 1), reflectances(0, 1)
{
    // The other constructor delegates here, so both kinds of effect get the draw function.
    drawFunction = &Renderer::DrawPlanarReflection;
}

PlanarReflectionEffect::PlanarReflectionEffect(int count) : PlanarReflectionEffect()
{
    Resize(count);
}

PlanarReflectionEffect::~PlanarReflectionEffect() = default;

// Replaces both arrays, so earlier planes and reflectances are lost; a caller that needs them must
// fill them in again. A negative count is taken as 0.
void PlanarReflectionEffect::Resize(int count)
{
    if (count < 0)
        count = 0;
    reflectionPlanes = Array<Pointer<TriMesh>>(count, 1);
    reflectances = Array<float>(count, 1);
    reflectionPlanes.SetQuantity(count);
    reflectances.SetQuantity(count);
    for (int i = 0; i < count; ++i)
        reflectances[i] = 0.0f;
    // Set last, from the sizes the arrays report: if either fell short of count, the effect has no
    // planes.
    planeCount = reflectionPlanes.GetQuantity() == count && reflectances.GetQuantity() == count ? count : 0;
}

Effect* PlanarReflectionEffect::Clone() const
{
    // Sized up front, so CopyTo normally has no need to resize the copy.
    PlanarReflectionEffect* copy = new PlanarReflectionEffect(planeCount);
    CopyTo(copy);
    return copy;
}

void PlanarReflectionEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // The base part is copied before this test, so a target of another effect type gets that part
    // alone.
    if (!target || target == this || !target->IsKindOf(ClassType()))
        return;
    auto* copy = static_cast<PlanarReflectionEffect*>(target);
    // The target grows but does not shrink: copying 2 planes onto a target with 3 replaces planes
    // 0 and 1 and leaves plane 2. The second bound in the loop below covers a Resize that ended
    // with 0 planes.
    if (copy->planeCount < planeCount)
        copy->Resize(planeCount);
    for (int i = 0; i < planeCount && i < copy->planeCount; ++i)
    {
        copy->reflectionPlanes[i] = reflectionPlanes[i];
        copy->reflectances[i] = reflectances[i];
    }
}

TriMesh* PlanarReflectionEffect::GetPlane(int i) const
{
    // An index out of range gives null, the same answer as an empty plane, so callers can't tell
    // the two apart.
    return i >= 0 && i < planeCount ? reflectionPlanes[i].Get() : nullptr;
}

void PlanarReflectionEffect::SetPlane(int i, TriMesh* plane)
{
    if (i >= 0 && i < planeCount)
        reflectionPlanes[i] = plane;
}

float PlanarReflectionEffect::GetReflectance(int i) const
{
    return i >= 0 && i < planeCount ? reflectances[i] : 0.0f;
}

void PlanarReflectionEffect::SetReflectance(int i, float reflectance)
{
    if (i >= 0 && i < planeCount)
        reflectances[i] = reflectance;
}

Object* PlanarReflectionEffect::FindObjectNamed(const String& objectName)
{
    if (Object* found = Effect::FindObjectNamed(objectName))
        return found;
    // The effect's own part has been searched first; among the planes the lowest index with a
    // match wins.
    for (int i = 0; i < planeCount; ++i)
    {
        if (reflectionPlanes[i])
        {
            if (Object* found = reflectionPlanes[i]->FindObjectNamed(objectName))
                return found;
        }
    }
    return nullptr;
}

void PlanarReflectionEffect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Effect::CollectObjectsNamed(objectName, found);
    for (int i = 0; i < planeCount; ++i)
    {
        if (reflectionPlanes[i])
            reflectionPlanes[i]->CollectObjectsNamed(objectName, found);
    }
}

void PlanarReflectionEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    int count = 0;
    // Each plane has a reflectance and a link.
    if (!stream.ReadCount(count, 8))
        return;
    // The loops below run to planeCount rather than count, because Resize may have ended with 0.
    Resize(count);
    for (int i = 0; i < planeCount; ++i)
    {
        if (!stream.ReadValue4(reflectances[i]))
            return;
    }
    // Ids come after all the reflectances and are only queued here. A failed read leaves the
    // remaining planes empty and their ids out of the record.
    for (int i = 0; i < planeCount; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
}

void PlanarReflectionEffect::Link(Stream& stream, StreamLink* record)
{
    Effect::Link(stream, record);
    if (!record)
        return;
    for (int i = 0; i < planeCount; ++i)
    {
        // An id is taken for each plane even when its object turns out to be missing or no
        // TriMesh; the plane is then left empty and the following ids stay in step.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        reflectionPlanes[i] =
            target && target->IsKindOf(TriMesh::ClassType()) ? static_cast<TriMesh*>(target) : nullptr;
    }
}

bool PlanarReflectionEffect::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the base class returns false, the plane meshes are not visited.
    if (!Effect::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < planeCount; ++i)
    {
        if (reflectionPlanes[i])
            reflectionPlanes[i]->Register(stream, this, streamName);
    }
    return true;
}

void PlanarReflectionEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    stream.WriteValue4(planeCount);
    for (int i = 0; i < planeCount; ++i)
        stream.WriteValue4(reflectances[i]);
    // Runs over empty planes too, since Load expects as many ids as there are planes.
    for (int i = 0; i < planeCount; ++i)
        stream.WriteLink(reflectionPlanes[i].Get());
}

int PlanarReflectionEffect::GetMemorySize() const
{
    // Counts the array elements on top of the members this class adds; the meshes themselves are
    // not included.
    return Effect::GetMemorySize() + static_cast<int>(sizeof(PlanarReflectionEffect) - sizeof(Effect)) +
           planeCount * static_cast<int>(sizeof(Pointer<TriMesh>) + sizeof(float));
}

int PlanarReflectionEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes for the count, then a float and a link id per plane: 3 planes take 4 + 24 = 28.
    return Effect::GetStreamSize(version) + 4 + 8 * planeCount;
}

} // namespace Fm3
