/*
 * An Effect whose second constructor puts one texture and its coordinate array at index 0 of both
 * lists; Clone copies whatever the lists hold by then.
 */
#include "engine/scene/effect/TextureEffect.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(TextureEffect, "Fm3.TextureEffect", Effect)
FM3_IMPLEMENT_FACTORY(TextureEffect)

TextureEffect::TextureEffect() = default;

TextureEffect::TextureEffect(Texture* texture, Vector2fArray* coordinates)
{
    AppendTexture(texture);
    AppendTextureCoordinates(coordinates);
}

TextureEffect::~TextureEffect() = default;

Effect* TextureEffect::Clone() const
{
    TextureEffect* copy = new TextureEffect;
    CopyTo(copy);
    return copy;
}

} // namespace Fm3
