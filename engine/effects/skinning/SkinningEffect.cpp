/*
 * Creates SkinningEffect objects and clones them: Clone fills a new one through CopyTo, so the
 * copy keeps the derived type.
 */
#include "engine/effects/skinning/SkinningEffect.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SkinningEffect, "Fm3.SkinningEffect", ShaderEffect)
FM3_IMPLEMENT_FACTORY(SkinningEffect)

SkinningEffect::SkinningEffect() = default;

SkinningEffect::~SkinningEffect() = default;

Effect* SkinningEffect::Clone() const
{
    SkinningEffect* copy = new SkinningEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
