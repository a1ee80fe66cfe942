#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// A subtree drawn with texture 0 as a sphere-mapped environment.
// The effect has no members beyond the Effect part.
class EnvironmentMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    EnvironmentMapEffect();
    ~EnvironmentMapEffect() override;

    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::EnvironmentMapEffect)
