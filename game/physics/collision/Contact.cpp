/*
 * Turns a contact's point, normal and bodies into the lever arms and the mass felt along the
 * normal.
 */
#include "game/physics/collision/Contact.h"

#include "game/physics/body/RigidBody.h"

namespace Fm3
{

void Contact::Prepare()
{
    r1 = point - bodyA->position;
    if (bodyB)
        r2 = point - bodyB->position;
    inverseEffectiveMassA = bodyA->GetInverseEffectiveMass(r1, normal);
    float inverseEffectiveMassB = 0.0f;
    // A sleeping or fixed B adds 0, as if infinitely heavy.
    if (bodyB && !bodyB->sleeping && !bodyB->fixed)
        inverseEffectiveMassB = bodyB->GetInverseEffectiveMass(r2, normal);
    normalMass = 1.0f / (inverseEffectiveMassA + inverseEffectiveMassB);
}

} // namespace Fm3
