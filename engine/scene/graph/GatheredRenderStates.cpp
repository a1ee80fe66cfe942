/*
 * Takes a snapshot of the current render states and lights for a drawable, and looks entries up in
 * it with range checks. Gather overwrites all the state slots and rebuilds the light list, so
 * nothing from an earlier call remains.
 */
#include "engine/scene/graph/GatheredRenderStates.h"

#include "engine/scene/camera/Light.h"

namespace Fm3
{

void GatheredRenderStates::Gather(GlobalStateStack* stacks, LightStack* lightStack, StateArray& states,
                                  SlotArray& slots, Array<Pointer<Light>>& lights)
{
    for (int k = 0; k < GlobalState::KindCount; ++k)
    {
        states[k] = stacks ? stacks[k].GetTopEntry() : nullptr;
        // The raw slot does not hold the state; the pointer in states does, so both must be
        // replaced together.
        slots[k] = states[k];
    }
    // Clearing comes before the null check, so a missing light stack yields an empty list.
    lights.RemoveAll();
    if (!lightStack)
        return;
    for (int i = 0; i < lightStack->GetStoredCount(); ++i)
        lights.Append(Pointer<Light>(lightStack->GetEntry(i)));
}

GlobalState* GatheredRenderStates::StateOf(const StateArray& states, int kind)
{
    return kind >= 0 && kind < GlobalState::KindCount ? states[kind].Get() : nullptr;
}

Light* GatheredRenderStates::LightOf(const Array<Pointer<Light>>& lights, int i)
{
    return i >= 0 && i < lights.GetQuantity() ? lights[i].Get() : nullptr;
}

} // namespace Fm3
