#pragma once

#include "engine/effects/particles/ParticleForce.h"

namespace Fm3
{

// A force type that model files may hold; it leaves the particles as they
// are (the systems' ground colliders do the colliding).
class CollisionForce : public ParticleForce
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    CollisionForce();
    ~CollisionForce() override;

    bool Apply(ParticleSystem* system) override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::CollisionForce)
