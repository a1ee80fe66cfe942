/*
 * Supplies the environment map's type data and clone, and selects Renderer::DrawEnvironmentMap at
 * construction; copying needs nothing beyond the CopyTo inherited from Effect.
 */
#include "engine/effects/texturemap/EnvironmentMapEffect.h"

#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(EnvironmentMapEffect, "Fm3.EnvironmentMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(EnvironmentMapEffect)

EnvironmentMapEffect::EnvironmentMapEffect()
{
    drawFunction = &Renderer::DrawEnvironmentMap;
}

EnvironmentMapEffect::~EnvironmentMapEffect() = default;

Effect* EnvironmentMapEffect::Clone() const
{
    EnvironmentMapEffect* copy = new EnvironmentMapEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
