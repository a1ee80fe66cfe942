#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/state/GlobalState.h"

namespace Fm3
{

class Light;

// What a drawable holds after each render-state update: the top state of
// each kind (held, and as a raw slot for the renderer's state cache) and the
// stored lights, bottom first. The drawables keep the arrays themselves, in
// the order their frames read them; these are the steps they share.
class GatheredRenderStates
{
public:
    using StateArray = Pointer<GlobalState>[GlobalState::KindCount];
    using SlotArray = GlobalState * [GlobalState::KindCount];

    // Copies the top of each state stack into states and slots (an
    // overflowed stack, or no stacks, leaves the slot empty) and the stored
    // lights into lights.
    static void Gather(GlobalStateStack* stacks, LightStack* lightStack, StateArray& states, SlotArray& slots,
                       Array<Pointer<Light>>& lights);
    // The gathered state of a kind; null for an empty slot or a kind out of range.
    static GlobalState* StateOf(const StateArray& states, int kind);
    // The gathered light i; null out of range.
    static Light* LightOf(const Array<Pointer<Light>>& lights, int i);
};

} // namespace Fm3
