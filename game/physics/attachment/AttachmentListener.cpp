/*
 * Lets a listener hand back what it holds before the world forgets it; null does nothing.
 */
#include "game/physics/attachment/AttachmentListener.h"

#include "game/physics/world/PhysicsWorld.h"

namespace Fm3
{

void RemoveStepListener(PhysicsWorld& world, AttachmentListener* listener)
{
    if (!listener)
        return;
    listener->Release();
    world.GetStepListeners().Erase(listener);
}

} // namespace Fm3
