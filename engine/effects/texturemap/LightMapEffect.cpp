/*
 * Supplies the light map's type data and clone; like the dark map, it keeps the Effect part's draw
 * function.
 */
#include "engine/effects/texturemap/LightMapEffect.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LightMapEffect, "Fm3.LightMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(LightMapEffect)

LightMapEffect::LightMapEffect() = default;

LightMapEffect::~LightMapEffect() = default;

Effect* LightMapEffect::Clone() const
{
    LightMapEffect* copy = new LightMapEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
