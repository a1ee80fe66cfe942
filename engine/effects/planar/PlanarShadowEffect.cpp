/*
 * Holds a list of planes, each a mesh with a light and a shadow colour, and names the renderer
 * function that draws them. Three parallel arrays share the index and the bound planeCount, which
 * Resize sets. Loading takes two passes: Load reads the colours and queues the ids of all meshes
 * and then of all lights, and Link resolves them in that same order. A change to the order in
 * Save, Load or Link has to be made in all three.
 */
#include "engine/effects/planar/PlanarShadowEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PlanarShadowEffect, "Fm3.PlanarShadowEffect", Effect)
FM3_IMPLEMENT_FACTORY(PlanarShadowEffect)

PlanarShadowEffect::PlanarShadowEffect()
    : planeCount(0), shadowPlanes(0, 1), shadowProjectors(0, 1), shadowColors(0, 1)
{
    // Set in the constructor that the counting one delegates to, so it holds for both.
    drawFunction = &Renderer::DrawPlanarShadow;
}

PlanarShadowEffect::PlanarShadowEffect(int count) : PlanarShadowEffect()
{
    Resize(count);
}

PlanarShadowEffect::~PlanarShadowEffect() = default;

// Starts all three arrays afresh, so earlier meshes, lights and colours are dropped. A negative
// count is taken as 0.
void PlanarShadowEffect::Resize(int count)
{
    if (count < 0)
        count = 0;
    shadowPlanes = Array<Pointer<TriMesh>>(count, 1);
    shadowProjectors = Array<Pointer<Light>>(count, 1);
    shadowColors = Array<ColorRGBA>(count, 1);
    shadowPlanes.SetQuantity(count);
    shadowProjectors.SetQuantity(count);
    shadowColors.SetQuantity(count);
    // Bounded by the array's own quantity rather than count, so a short allocation is not written
    // past its end.
    for (int i = 0; i < shadowColors.GetQuantity(); ++i)
        shadowColors[i] = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    // All three arrays must have reached count, because a single planeCount guards access to them;
    // otherwise the effect is left with no planes.
    const bool allocated = shadowPlanes.GetQuantity() == count && shadowProjectors.GetQuantity() == count &&
                           shadowColors.GetQuantity() == count;
    planeCount = allocated ? count : 0;
}

Effect* PlanarShadowEffect::Clone() const
{
    // The copy gets its own arrays but shares the meshes and lights, since CopyTo assigns
    // pointers.
    PlanarShadowEffect* copy = new PlanarShadowEffect(planeCount);
    CopyTo(copy);
    return copy;
}

void PlanarShadowEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // The checks follow the base copy: a target of another effect type still receives the Effect
    // part. Copying onto itself stops here.
    if (!target || target == this || !target->IsKindOf(ClassType()))
        return;
    auto* copy = static_cast<PlanarShadowEffect*>(target);
    // Resize discards what the target held, which does no harm here because the loop then fills
    // the new entries from this effect. A target with more planes keeps its extra ones unchanged.
    if (copy->planeCount < planeCount)
        copy->Resize(planeCount);
    // Checks the target's count as well, since Resize can leave it at 0.
    for (int i = 0; i < planeCount && i < copy->planeCount; ++i)
    {
        copy->shadowPlanes[i] = shadowPlanes[i];
        copy->shadowProjectors[i] = shadowProjectors[i];
        copy->shadowColors[i] = shadowColors[i];
    }
}

TriMesh* PlanarShadowEffect::GetPlane(int i) const
{
    return i >= 0 && i < planeCount ? shadowPlanes[i].Get() : nullptr;
}

void PlanarShadowEffect::SetPlane(int i, TriMesh* plane)
{
    // An index out of range is ignored without a report, and the list does not grow; the number of
    // planes has to be settled beforehand.
    if (i >= 0 && i < planeCount)
        shadowPlanes[i] = plane;
}

Light* PlanarShadowEffect::GetProjector(int i) const
{
    return i >= 0 && i < planeCount ? shadowProjectors[i].Get() : nullptr;
}

void PlanarShadowEffect::SetProjector(int i, Light* light)
{
    if (i >= 0 && i < planeCount)
        shadowProjectors[i] = light;
}

ColorRGBA PlanarShadowEffect::GetShadowColor(int i) const
{
    // An index out of range gives black with alpha 0, which is also the colour Resize gives a new
    // plane.
    return i >= 0 && i < planeCount ? shadowColors[i] : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
}

void PlanarShadowEffect::SetShadowColor(int i, const ColorRGBA& color)
{
    if (i >= 0 && i < planeCount)
        shadowColors[i] = color;
}

Object* PlanarShadowEffect::FindObjectNamed(const String& objectName)
{
    if (Object* found = Effect::FindObjectNamed(objectName))
        return found;
    // All meshes are searched before any light, so a mesh of plane 1 is found ahead of a light of
    // plane 0 with the same name.
    for (int i = 0; i < planeCount; ++i)
    {
        if (shadowPlanes[i])
        {
            if (Object* found = shadowPlanes[i]->FindObjectNamed(objectName))
                return found;
        }
    }
    for (int i = 0; i < planeCount; ++i)
    {
        if (shadowProjectors[i])
        {
            if (Object* found = shadowProjectors[i]->FindObjectNamed(objectName))
                return found;
        }
    }
    return nullptr;
}

void PlanarShadowEffect::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    // Appends in the order FindObjectNamed searches: the effect's own part, the meshes, then the
    // lights. A mesh or light used by several planes is visited once for each use.
    Effect::CollectObjectsNamed(objectName, found);
    for (int i = 0; i < planeCount; ++i)
    {
        if (shadowPlanes[i])
            shadowPlanes[i]->CollectObjectsNamed(objectName, found);
    }
    for (int i = 0; i < planeCount; ++i)
    {
        if (shadowProjectors[i])
            shadowProjectors[i]->CollectObjectsNamed(objectName, found);
    }
}

void PlanarShadowEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    int count = 0;
    // Each plane has a colour and two links.
    if (!stream.ReadCount(count, 24))
        return;
    // Sets planeCount, the bound of both loops below; a failed read of the count returns earlier
    // and leaves the existing planes alone.
    Resize(count);
    for (int i = 0; i < planeCount; ++i)
    {
        // Read into a local first, so a colour is stored only when its four floats have arrived;
        // after a failure the remaining colours stay at 0.
        float rgba[4] = {};
        if (!stream.ReadValues4(4, rgba))
            return;
        shadowColors[i] = ColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // One pass covers both groups of ids. With 2 planes the order is mesh 0, mesh 1, light 0,
    // light 1, which is the order Link takes them in.
    for (int i = 0; i < 2 * planeCount; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
}

void PlanarShadowEffect::Link(Stream& stream, StreamLink* record)
{
    Effect::Link(stream, record);
    // Without a record there are no ids to resolve, so meshes and lights stay as Resize left them.
    if (!record)
        return;
    for (int i = 0; i < planeCount; ++i)
    {
        // Takes one id per plane whether or not it leads to a TriMesh. Skipping one would shift
        // the ids of the later meshes and of all the lights.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        shadowPlanes[i] =
            target && target->IsKindOf(TriMesh::ClassType()) ? static_cast<TriMesh*>(target) : nullptr;
    }
    // Must follow the mesh loop as a loop of its own, because the light ids were queued after the
    // last mesh id. An object that is no Light leaves the projector empty.
    for (int i = 0; i < planeCount; ++i)
    {
        Object* target = stream.GetLinkedObject(record->GetNextId());
        shadowProjectors[i] =
            target && target->IsKindOf(Light::ClassType()) ? static_cast<Light*>(target) : nullptr;
    }
}

bool PlanarShadowEffect::Register(Stream& stream, Object* owner, const char* streamName)
{
    // A false result from the base class ends the walk before any mesh or light is registered.
    if (!Effect::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < planeCount; ++i)
    {
        if (shadowPlanes[i])
            shadowPlanes[i]->Register(stream, this, streamName);
    }
    for (int i = 0; i < planeCount; ++i)
    {
        if (shadowProjectors[i])
            shadowProjectors[i]->Register(stream, this, streamName);
    }
    return true;
}

void PlanarShadowEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    stream.WriteValue4(planeCount);
    for (int i = 0; i < planeCount; ++i)
    {
        // Fixes the stream order as red, green, blue, alpha, whatever the member order of
        // ColorRGBA.
        const float rgba[4] = {shadowColors[i].r, shadowColors[i].g, shadowColors[i].b, shadowColors[i].a};
        stream.WriteValues4(4, rgba);
    }
    // Two separate loops, to match the grouping Load and Link rely on: meshes first, then lights,
    // with a call for empty entries too.
    for (int i = 0; i < planeCount; ++i)
        stream.WriteLink(shadowPlanes[i].Get());
    for (int i = 0; i < planeCount; ++i)
        stream.WriteLink(shadowProjectors[i].Get());
}

int PlanarShadowEffect::GetMemorySize() const
{
    // The sizeof difference covers the members this class adds, the product the elements of the
    // three arrays. The meshes and lights pointed to are not counted.
    return Effect::GetMemorySize() + static_cast<int>(sizeof(PlanarShadowEffect) - sizeof(Effect)) +
           planeCount *
               static_cast<int>(sizeof(Pointer<TriMesh>) + sizeof(Pointer<Light>) + sizeof(ColorRGBA));
}

int PlanarShadowEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes for the count, then per plane 16 for the colour and 4 for each of two link ids: 2
    // planes take 4 + 48 = 52.
    return Effect::GetStreamSize(version) + 4 + 24 * planeCount;
}

} // namespace Fm3
