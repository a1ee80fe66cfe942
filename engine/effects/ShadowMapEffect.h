#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// The shadow-map pass. While the pass runs the effect is the renderer's draw
// filter: geometry whose shadow state says it casts no shadow is left out,
// unless the effect draws everything.
class ShadowMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ShadowMapEffect();
    ~ShadowMapEffect() override;

    Effect* Clone() const override;
    // False for a geometry whose current shadow state (the default one for
    // an empty slot) casts no shadow, unless drawing everything.
    bool AcceptsGeometry(Geometry* geometry) override;

    bool DrawsEverything() const { return drawEverything; }
    void SetDrawsEverything(bool value) { drawEverything = value; }

private:
    bool drawEverything;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShadowMapEffect)
