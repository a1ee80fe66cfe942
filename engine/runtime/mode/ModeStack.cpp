/*
 * Holds the states by counted pointers and tells them about each switch. A state's Leave runs
 * while it is still on the stack, and the next state's Enter or Resume runs once the stack has its
 * new shape, so each finds itself on top during its own call.
 */
#include "engine/runtime/mode/ModeStack.h"

#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{

namespace
{

constexpr int RegistryBuckets = 128;

} // namespace

ModeStack::ModeStack(Mode* mode) : mpMode(mode), states(1, 1), registry(RegistryBuckets)
{
}

ModeStack::~ModeStack()
{
    states.RemoveAll();
    registry.RemoveAll();
}

void ModeStack::ReplaceTopState(ModeState* state)
{
    // Read before Leave is called and used as an index after it, so a Leave must not change the
    // depth of the stack.
    const int count = states.GetQuantity();
    if (count == 0)
    {
        states.Append(Pointer<ModeState>(state));
        if (state)
            state->Enter(nullptr);
        return;
    }
    // Held until the switch is over, whatever the states do meanwhile.
    const Pointer<ModeState> old = states[count - 1];
    if (old)
        old->Leave(state);
    states[count - 1] = state;
    if (state)
        state->Enter(old);
}

void ModeStack::PopState()
{
    const int count = states.GetQuantity();
    if (count == 0)
        return;
    if (count == 1)
    {
        // Keeps the state alive until the end of this block, even if the stack held the last
        // reference.
        const Pointer<ModeState> only = states[0];
        if (only)
            only->Leave(nullptr);
        states.RemoveAll();
        return;
    }
    const Pointer<ModeState> top = states[count - 1];
    const Pointer<ModeState> below = states[count - 2];
    if (top)
        top->Leave(below);
    states.Remove(count - 1);
    if (below)
        below->Resume(top);
}

// The loop ends before the last element, which has nothing above it. In a stack of two, the state
// at index 0 yields the one at index 1.
ModeState* ModeStack::FindNext(const ModeState* state) const
{
    const int count = states.GetQuantity();
    for (int i = 0; i + 1 < count; ++i)
    {
        if (states[i].Get() == state)
            return states[i + 1];
    }
    return nullptr;
}

ModeState* ModeStack::GetBottom() const
{
    return states.GetQuantity() > 0 ? states[0].Get() : nullptr;
}

ModeState* ModeStack::GetTop() const
{
    const int count = states.GetQuantity();
    return count > 0 ? states[count - 1].Get() : nullptr;
}

} // namespace Fm3
