/*
 * Connects vertex and index buffers, an optional effect and a model bound to the scene graph. The
 * update passes store states, lights and a world bound here, and Draw then gives the whole object
 * to the renderer. State lookup and gathering go through the GatheredRenderStates helpers that
 * Geometry also uses. Loading first reads ids in Load and resolves them in Link, in the order Save
 * wrote them.
 */
#include "engine/scene/geometry/LockableGeometry.h"

#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/graph/GatheredRenderStates.h"
#include "engine/scene/graph/LinkedObject.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LockableGeometry, "Fm3.LockableGeometry", Spatial)
FM3_IMPLEMENT_ABSTRACT_FACTORY(LockableGeometry)

LockableGeometry::LockableGeometry() : modelBound(new SphereBV), geometryType(0), stateSlots{}, lights(8, 8)
{
}

LockableGeometry::~LockableGeometry() = default;

void LockableGeometry::UpdateModelData(bool updateNormals)
{
    UpdateModelBound();
    if (updateNormals)
        UpdateModelNormals();
}

void LockableGeometry::SetEffect(LockableEffect* newEffect)
{
    // Setting the current effect again ends here, before its declaration is compared with the
    // geometry's.
    if (newEffect == effect.Get())
        return;
    const VertexInterface* own = vertexInterface;
    const VertexDeclaration* ownDeclaration = own ? own->GetDeclaration() : nullptr;
    const VertexInterface* theirs = newEffect ? newEffect->GetVertexInterface() : nullptr;
    const VertexDeclaration* theirDeclaration = theirs ? theirs->GetDeclaration() : nullptr;
    // The overlap test needs both declarations. If either side has none, the effect is accepted,
    // and a null effect clears the current one. A refusal is silent, so a caller can compare
    // GetEffect afterwards to learn the outcome.
    if (ownDeclaration && theirDeclaration && !ownDeclaration->IsDisjoint(*theirDeclaration))
        return;
    effect = newEffect;
}

LockableEffect* LockableGeometry::GetEffect() const
{
    return effect;
}

void LockableGeometry::UpdateModelBound()
{
    // Timed under the same label as Geometry's own bound update; Start and Stop must use the same
    // name.
    profilingTimer->Start("Geometry::UpdateModelBound");
    // Without a vertex interface the handle is -1. A negative handle means that nothing is held,
    // so the Unlock below is skipped.
    const int lock = vertexInterface ? vertexInterface->LockAll(VertexInterface::Read, 0, 0) : -1;
    // Centre and radius are set directly, so the result is the same for an empty buffer and a full
    // one. A subclass that needs a tighter bound can override this method.
    modelBound->SetCenter(Vector3f::ZERO);
    modelBound->SetRadius(100.0f);
    if (lock >= 0)
        vertexInterface->Unlock(lock);
    profilingTimer->Stop("Geometry::UpdateModelBound");
}

void LockableGeometry::UpdateModelNormals()
{
}

IndexInterface* LockableGeometry::GetIndexInterface() const
{
    return indexInterface;
}

void LockableGeometry::SetIndexInterface(IndexInterface* interface)
{
    indexInterface = interface;
}

VertexInterface* LockableGeometry::GetVertexInterface() const
{
    return vertexInterface;
}

void LockableGeometry::SetVertexInterface(VertexInterface* interface)
{
    vertexInterface = interface;
}

BoundingVolume* LockableGeometry::GetModelBound() const
{
    return modelBound;
}

GlobalState* LockableGeometry::GetState(int kind) const
{
    return GlobalState::OrDefault(GetStateSlot(kind), kind);
}

GlobalState* LockableGeometry::GetStateSlot(int kind) const
{
    // Returns the slot as gathered, possibly null; GetState is the variant that falls back to the
    // default state.
    return GatheredRenderStates::StateOf(states, kind);
}

Light* LockableGeometry::GetLight(int i) const
{
    return GatheredRenderStates::LightOf(lights, i);
}

void LockableGeometry::ComputeWorldBound()
{
    // Needs a bound that is not null: the constructor makes a sphere, and Link replaces it only
    // when the stream supplies another.
    modelBound->TransformBy(world, worldBound);
}

void LockableGeometry::GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack)
{
    // Fills both the owning states and the raw stateSlots in one call, so the two arrays describe
    // the same update.
    GatheredRenderStates::Gather(stacks, lightStack, states, stateSlots, lights);
}

void LockableGeometry::Draw(Renderer* renderer, bool)
{
    renderer->DrawLockableGeometry(this);
}

void LockableGeometry::Load(Stream& stream, StreamLink* record)
{
    Spatial::Load(stream, record);
    if (stream.HasError())
        return;
    // One id for each of the four links in Save. Nothing is resolved yet, because the objects they
    // refer to may not have been read.
    ReadLinkIds<4>(stream, record);
}

void LockableGeometry::Link(Stream& stream, StreamLink* record)
{
    Spatial::Link(stream, record);
    if (!record)
        return;
    // The order differs from Geometry's: the index interface comes before the vertex interface,
    // the bound is third and the effect last.
    indexInterface = LinkedAs<IndexInterface>(stream, record);
    vertexInterface = LinkedAs<VertexInterface>(stream, record);
    if (BoundingVolume* bound = LinkedAs<BoundingVolume>(stream, record))
        modelBound = bound;
    // Assigned directly, without the overlap test of SetEffect.
    effect = LinkedAs<LockableEffect>(stream, record);
}

bool LockableGeometry::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Spatial::Register(stream, owner, streamName))
        return false;
    // Each part is registered with this geometry as its owner, and only after the base has
    // accepted the geometry itself.
    if (indexInterface)
        indexInterface->Register(stream, this, streamName);
    if (vertexInterface)
        vertexInterface->Register(stream, this, streamName);
    if (modelBound)
        modelBound->Register(stream, this, streamName);
    if (effect)
        effect->Register(stream, this, streamName);
    return true;
}

void LockableGeometry::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.WriteLink(indexInterface.Get());
    stream.WriteLink(vertexInterface.Get());
    stream.WriteLink(modelBound.Get());
    stream.WriteLink(effect.Get());
}

int LockableGeometry::GetMemorySize() const
{
    // Counts the allocated light slots rather than the lights in use; the buffers behind the
    // interfaces are not included.
    return Spatial::GetMemorySize() + static_cast<int>(sizeof(LockableGeometry) - sizeof(Spatial)) +
           lights.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<Light>));
}

int LockableGeometry::GetStreamSize(const StreamFormatVersion& version) const
{
    // The four links take 4 bytes each.
    return Spatial::GetStreamSize(version) + 16;
}

} // namespace Fm3
