/*
 * Supplies the gloss map's type data and clone, and selects Renderer::DrawGlossMap at
 * construction; the inherited CopyTo does all the copying.
 */
#include "engine/effects/texturemap/GlossMapEffect.h"

#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GlossMapEffect, "Fm3.GlossMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(GlossMapEffect)

GlossMapEffect::GlossMapEffect()
{
    drawFunction = &Renderer::DrawGlossMap;
}

GlossMapEffect::~GlossMapEffect() = default;

Effect* GlossMapEffect::Clone() const
{
    GlossMapEffect* copy = new GlossMapEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
