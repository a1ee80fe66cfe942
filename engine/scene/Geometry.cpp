/*
 * Copies the states and lights in force on the path to a geometry into the geometry itself, where
 * they can be read without the stacks.
 */
#include "engine/scene/Geometry.h"

#include "engine/scene/Light.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Geometry, "Fm3.Geometry", Spatial)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Geometry)

Geometry::Geometry() : gatheredLights(8, 8)
{
}

Geometry::~Geometry()
{
    for (Pointer<GlobalState>& state : states)
        state = nullptr;
    gatheredLights.RemoveAll();
}

void Geometry::GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack)
{
    for (int kind = 0; kind < GlobalState::KindCount; ++kind)
        states[kind] = stacks[kind].GetTopEntry();
    // Cleared first, because each further update would otherwise append the same lights again.
    gatheredLights.RemoveAll();
    for (int i = 0; i < lightStack->GetStoredCount(); ++i)
        gatheredLights.Append(Pointer<Light>(lightStack->GetEntry(i)));
}

GlobalState* Geometry::GetState(int kind) const
{
    return GlobalState::OrDefault(GetStateSlot(kind), kind);
}

GlobalState* Geometry::GetStateSlot(int kind) const
{
    // An invalid kind gives null here, which GetState then hands to OrDefault.
    if (kind < 0 || kind >= GlobalState::KindCount)
        return nullptr;
    return states[kind];
}

Light* Geometry::GetGatheredLight(int i) const
{
    if (i < 0 || i >= gatheredLights.GetQuantity())
        return nullptr;
    return gatheredLights[i];
}

} // namespace Fm3
