#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Mode;
class ModeState;

// A mode's registry of states by run-time type name and its state stack
// (index 0 the bottom, the last element the top). Only a replacement on an
// empty stack adds an element, so the stack holds at most one state; the
// operations are defined for a deeper one all the same.
class ModeStack
{
public:
    explicit ModeStack(Mode* mode);
    // Releases the states on the stack and in the registry.
    ~ModeStack();

    ModeStack(const ModeStack&) = delete;
    ModeStack& operator=(const ModeStack&) = delete;

    // The top state leaves for the new one, which takes its place and enters.
    void ReplaceTopState(ModeState* state);
    // The top state leaves for the one below it (null when it was the only
    // one), which resumes.
    void PopState();
    // The state directly above the given one; null for the top state or a
    // state that is not on the stack.
    ModeState* FindNext(const ModeState* state) const;
    Mode* GetMode() const { return mpMode; }

    // Null for an empty stack.
    ModeState* GetBottom() const;
    ModeState* GetTop() const;
    int GetDepth() const { return states.GetQuantity(); }

    // Keyed by the state's run-time type name.
    HashTable<String, Pointer<ModeState>>& GetRegistry() { return registry; }

private:
    Mode* mpMode;
    Array<Pointer<ModeState>> states;
    HashTable<String, Pointer<ModeState>> registry;
};

} // namespace Fm3
