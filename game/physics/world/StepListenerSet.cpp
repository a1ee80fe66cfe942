/*
 * Keeps the listeners in one small array and finds them by linear pointer comparison, so insertion
 * order survives and no address decides an order.
 */
#include "game/physics/world/StepListenerSet.h"

namespace Fm3
{

StepListenerSet::StepListenerSet() : listeners(4, 4)
{
}

bool StepListenerSet::Insert(StepListener* listener)
{
    if (!listener || Contains(listener))
        return false;
    listeners.Append(listener);
    return true;
}

bool StepListenerSet::Erase(StepListener* listener)
{
    const int n = listeners.GetQuantity();
    for (int i = 0; i < n; ++i)
    {
        if (listeners[i] == listener)
        {
            // Leaving at once keeps the loop from using n after the array has shrunk; Insert
            // refuses duplicates, so one match is enough.
            listeners.Remove(i);
            return true;
        }
    }
    return false;
}

bool StepListenerSet::Contains(const StepListener* listener) const
{
    const int n = listeners.GetQuantity();
    for (int i = 0; i < n; ++i)
    {
        if (listeners[i] == listener)
            return true;
    }
    return false;
}

} // namespace Fm3
