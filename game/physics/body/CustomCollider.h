#pragma once

namespace Fm3
{

class RigidBody;

// The collision of a custom-collider proxy: when a moving body finds the
// proxy as a candidate, the world calls Collide and records nothing itself.
class CustomCollider
{
public:
    virtual ~CustomCollider() = default;
    virtual void Collide(RigidBody& moving) = 0;
};

} // namespace Fm3
