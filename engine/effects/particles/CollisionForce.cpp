/*
 * Hands Apply on to the base class and returns its answer, adding no work on the particles.
 */
#include "engine/effects/particles/CollisionForce.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CollisionForce, "Fm3.CollisionForce", ParticleForce)
FM3_IMPLEMENT_FACTORY(CollisionForce)

CollisionForce::CollisionForce() = default;

CollisionForce::~CollisionForce() = default;

bool CollisionForce::Apply(ParticleSystem* system)
{
    return ParticleForce::Apply(system);
}

} // namespace Fm3
