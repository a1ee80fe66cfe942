/*
 * An Effect that can be built with a shared four-channel colour array; it adds no fields, so Clone
 * needs only the base CopyTo and shares the array.
 */
#include "engine/scene/effect/VertexColorEffect.h"

#include "engine/scene/buffers/ColorRGBAArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexColorEffect, "Fm3.VertexColorEffect", Effect)
FM3_IMPLEMENT_FACTORY(VertexColorEffect)

VertexColorEffect::VertexColorEffect() = default;

VertexColorEffect::VertexColorEffect(ColorRGBAArray* colors)
{
    SetColorRGBAs(colors);
}

VertexColorEffect::~VertexColorEffect() = default;

Effect* VertexColorEffect::Clone() const
{
    VertexColorEffect* copy = new VertexColorEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
