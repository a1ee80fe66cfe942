#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class RigidBody;

// Told of the normal contact impulses on a body. The contact solver never
// applies a normal impulse to the penetrating body itself: its listeners do
// (a body without listeners gets none).
class ContactListener
{
public:
    virtual ~ContactListener() = default;

    // A normal contact impulse on self at the point self.position + offset;
    // other is null for the terrain.
    virtual void OnContact(RigidBody& self, RigidBody* other, const Vector3f& offset, const Vector3f& impulse,
                           int id) = 0;
    // Applies the normal contact impulse to self.
    virtual void ApplyContactForce(RigidBody& self, RigidBody* other, int id, const Vector3f& impulse,
                                   const Vector3f& offset) = 0;
};

} // namespace Fm3
