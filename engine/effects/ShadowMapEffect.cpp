#include "engine/effects/ShadowMapEffect.h"

#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/ShadowState.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShadowMapEffect, "Fm3.ShadowMapEffect", Effect)
FM3_IMPLEMENT_FACTORY(ShadowMapEffect)

ShadowMapEffect::ShadowMapEffect() : drawEverything(false)
{
    drawFunction = &Renderer::DrawShadowMap;
}

ShadowMapEffect::~ShadowMapEffect() = default;

Effect* ShadowMapEffect::Clone() const
{
    ShadowMapEffect* copy = new ShadowMapEffect;
    CopyTo(copy);
    copy->drawEverything = drawEverything;
    return copy;
}

bool ShadowMapEffect::AcceptsGeometry(Geometry* geometry)
{
    if (drawEverything || !geometry)
        return true;
    GlobalState* state = GlobalState::OrDefault(geometry->GetState(GlobalState::Shadow), GlobalState::Shadow);
    if (!state || !state->IsKindOf(ShadowState::ClassType()))
        return true;
    return static_cast<ShadowState*>(state)->castsShadow;
}

} // namespace Fm3
