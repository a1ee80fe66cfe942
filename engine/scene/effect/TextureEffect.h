#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// The plain one-texture effect.
class TextureEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    TextureEffect();
    // The texture and its coordinates become texture 0 and array 0 (with
    // references).
    TextureEffect(Texture* texture, Vector2fArray* coordinates);
    ~TextureEffect() override;

    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::TextureEffect)
