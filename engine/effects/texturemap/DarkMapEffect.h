#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// A dark map: the textures modulate the geometry's colours; drawn as a plain
// primitive.
// The effect has no members beyond the Effect part.
class DarkMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    DarkMapEffect();
    ~DarkMapEffect() override;

    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DarkMapEffect)
