#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// A light map: the textures light the geometry; drawn as a plain primitive.
// The effect has no members beyond the Effect part.
class LightMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    LightMapEffect();
    ~LightMapEffect() override;

    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LightMapEffect)
