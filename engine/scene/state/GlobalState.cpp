#include "engine/scene/state/GlobalState.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GlobalState, "Fm3.GlobalState", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(GlobalState)

namespace
{

Pointer<GlobalState>* defaultStates()
{
    // Built on first use so that initialisers of any unit can fill it, and
    // never destroyed: the terminators empty it while the object registry
    // still exists.
    static Pointer<GlobalState>* const table = new Pointer<GlobalState>[GlobalState::KindCount];
    return table;
}

} // namespace

GlobalState::GlobalState() = default;

GlobalState::~GlobalState() = default;

void GlobalState::SetDefault(int kind, GlobalState* state)
{
    if (kind < 0 || kind >= KindCount)
        return;
    defaultStates()[kind] = state;
    msDefaults[kind] = state;
}

} // namespace Fm3
