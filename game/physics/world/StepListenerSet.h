#pragma once

#include "engine/foundation/core/Array.h"

namespace Fm3
{

class StepListener;

// The world's step listeners, not owned, each at most once. The set keeps
// insertion order, and erasing keeps the others in order: listeners add
// bodies while they advance, so the order in which they are called decides
// the order of the world's bodies, and it must not depend on where the
// listeners happen to be allocated.
class StepListenerSet
{
public:
    StepListenerSet();

    // Appends listener unless it is in the set already; answers whether it
    // was added.
    bool Insert(StepListener* listener);
    // Takes listener out, keeping the order of the others; answers whether
    // it was there.
    bool Erase(StepListener* listener);
    bool Contains(const StepListener* listener) const;

    int GetQuantity() const { return listeners.GetQuantity(); }
    StepListener* operator[](int index) const { return listeners[index]; }

private:
    Array<StepListener*> listeners;
};

} // namespace Fm3
