/*
 * Holds the scale and offset of an alpha spot and hands drawing to Renderer::DrawAlphaSpot through
 * the draw function both constructors set. Copying, loading and saving each run the Effect part
 * first and then handle the six floats, so Load and Save must keep the same order.
 */
#include "engine/effects/texturemap/AlphaSpotEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/Texture.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AlphaSpotEffect, "Fm3.AlphaSpotEffect", Effect)
FM3_IMPLEMENT_FACTORY(AlphaSpotEffect)

AlphaSpotEffect::AlphaSpotEffect() : spotOffset(Vector3f::ZERO), spotScale(1.0f, 1.0f, 1.0f)
{
    drawFunction = &Renderer::DrawAlphaSpot;
}

AlphaSpotEffect::AlphaSpotEffect(SceneObject* image, float scaleX, float scaleY, float scaleZ)
    : spotOffset(Vector3f::ZERO), spotScale(scaleX, scaleY, scaleZ)
{
    drawFunction = &Renderer::DrawAlphaSpot;
    Texture* texture = new Texture(image);
    texture->SetApplyMode(SpotApplyMode);
    texture->SetCoordinateGeneration(SpotCoordinateGeneration);
    AppendTexture(texture);
    // The null entry gives the texture a matching place in the coordinate list; its coordinates
    // are generated from the world position.
    AppendTextureCoordinates(nullptr);
}

AlphaSpotEffect::~AlphaSpotEffect() = default;

Effect* AlphaSpotEffect::Clone() const
{
    AlphaSpotEffect* copy = new AlphaSpotEffect;
    CopyTo(copy);
    return copy;
}

void AlphaSpotEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // By now the Effect part is copied, so a target of another class still receives that much.
    if (!target || target == this || !target->IsKindOf(ClassType()))
        return;
    auto* spot = static_cast<AlphaSpotEffect*>(target);
    spot->spotOffset = spotOffset;
    spot->spotScale = spotScale;
}

void AlphaSpotEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    float values[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // A failed read returns before any assignment, leaving the scale and offset as they were.
    if (!stream.ReadValues4(6, values))
        return;
    spotScale = Vector3f(values[0], values[1], values[2]);
    spotOffset = Vector3f(values[3], values[4], values[5]);
}

void AlphaSpotEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    const float values[6] = {spotScale.x, spotScale.y, spotScale.z, spotOffset.x, spotOffset.y, spotOffset.z};
    stream.WriteValues4(6, values);
}

int AlphaSpotEffect::GetMemorySize() const
{
    return Effect::GetMemorySize() + static_cast<int>(sizeof(AlphaSpotEffect) - sizeof(Effect));
}

int AlphaSpotEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // Six float32 values of 4 bytes make 24; this must change together with Save.
    return Effect::GetStreamSize(version) + 24;
}

} // namespace Fm3
