#pragma once

#include "game/physics/world/StepListener.h"

namespace Fm3
{

class PhysicsWorld;

// A step listener that is told when it leaves the world's listener set, so
// that it can hand back what it took over while it listened.
class AttachmentListener : public StepListener
{
public:
    ~AttachmentListener() override = default;
    virtual void Release() = 0;
};

// Releases the listener, then takes it out of the world's listener set.
void RemoveStepListener(PhysicsWorld& world, AttachmentListener* listener);

} // namespace Fm3
