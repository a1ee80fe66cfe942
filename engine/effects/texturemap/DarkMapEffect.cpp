/*
 * Supplies the dark map's type data and clone; its constructor leaves the draw function of the
 * Effect part unchanged.
 */
#include "engine/effects/texturemap/DarkMapEffect.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DarkMapEffect, "Fm3.DarkMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(DarkMapEffect)

DarkMapEffect::DarkMapEffect() = default;

DarkMapEffect::~DarkMapEffect() = default;

Effect* DarkMapEffect::Clone() const
{
    DarkMapEffect* copy = new DarkMapEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
