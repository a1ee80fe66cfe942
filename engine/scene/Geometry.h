#pragma once

#include "engine/foundation/Array.h"
#include "engine/foundation/Pointer.h"
#include "engine/scene/GlobalState.h"
#include "engine/scene/Spatial.h"

namespace Fm3
{

class Light;

// The drawable leaf of the scene graph. After each render-state update it
// holds, per kind, the global state attached nearest to it on its path from
// the root, and every light attached on that path, the root's first.
class Geometry : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ~Geometry() override;

    // Copies the top of each state stack into the state slots (an
    // overflowed stack leaves the slot empty) and the stored lights, bottom
    // first, into the gathered lights.
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;

    // The current state of a kind. An empty slot (before the first
    // render-state update, or after a stack overflow) reads as the default
    // state of its kind.
    GlobalState* GetState(int kind) const;
    // The slot as gathered, possibly empty.
    GlobalState* GetStateSlot(int kind) const;
    int GetGatheredLightCount() const { return gatheredLights.GetQuantity(); }
    Light* GetGatheredLight(int i) const;

protected:
    Geometry();

    Pointer<GlobalState> states[GlobalState::KindCount];
    Array<Pointer<Light>> gatheredLights;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Geometry)
