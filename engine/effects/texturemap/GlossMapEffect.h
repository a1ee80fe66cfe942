#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// A geometry drawn lit in two passes: its colours alone, then texture 0 as a gloss
// map blended over them.
// The effect has no members beyond the Effect part.
class GlossMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    GlossMapEffect();
    ~GlossMapEffect() override;

    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::GlossMapEffect)
