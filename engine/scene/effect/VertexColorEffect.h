#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// Draws a geometry with one colour per vertex from a shared colour array.
class VertexColorEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    VertexColorEffect();
    // Holds the colours with a reference.
    explicit VertexColorEffect(ColorRGBAArray* colors);
    ~VertexColorEffect() override;

    Effect* Clone() const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexColorEffect)
