/*
 * Keeps seven sprite parameters beside the Effect part and selects Renderer::DrawPointSprite for
 * drawing. Cloning, loading and saving run the Effect part first and then move the whole parameter
 * array in index order.
 */
#include "engine/effects/texturemap/PointSpriteEffect.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PointSpriteEffect, "Fm3.PointSpriteEffect", Effect)
FM3_IMPLEMENT_FACTORY(PointSpriteEffect)

PointSpriteEffect::PointSpriteEffect() : spriteParameters{1.0f, 100.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f}
{
    drawFunction = &Renderer::DrawPointSprite;
}

PointSpriteEffect::~PointSpriteEffect() = default;

Effect* PointSpriteEffect::Clone() const
{
    PointSpriteEffect* copy = new PointSpriteEffect;
    CopyTo(copy);
    return copy;
}

void PointSpriteEffect::CopyTo(Effect* target) const
{
    Effect::CopyTo(target);
    // A target of another class keeps just the Effect part copied above.
    if (!target || target == this || !target->IsKindOf(ClassType()))
        return;
    auto* sprite = static_cast<PointSpriteEffect*>(target);
    for (int i = 0; i < ParameterCount; ++i)
        sprite->spriteParameters[i] = spriteParameters[i];
}

float PointSpriteEffect::GetSpriteParameter(int i) const
{
    // An index outside 0 to 6 reads as 0, which a caller cannot tell from a stored 0; the setter
    // ignores such an index.
    return i >= 0 && i < ParameterCount ? spriteParameters[i] : 0.0f;
}

void PointSpriteEffect::SetSpriteParameter(int i, float value)
{
    if (i >= 0 && i < ParameterCount)
        spriteParameters[i] = value;
}

void PointSpriteEffect::Load(Stream& stream, StreamLink* record)
{
    Effect::Load(stream, record);
    // Reading into a local array keeps the old parameters intact when the read fails.
    float values[ParameterCount] = {};
    if (!stream.ReadValues4(ParameterCount, values))
        return;
    for (int i = 0; i < ParameterCount; ++i)
        spriteParameters[i] = values[i];
}

void PointSpriteEffect::Save(Stream& stream)
{
    Effect::Save(stream);
    stream.WriteValues4(ParameterCount, spriteParameters);
}

int PointSpriteEffect::GetMemorySize() const
{
    return Effect::GetMemorySize() + static_cast<int>(sizeof(PointSpriteEffect) - sizeof(Effect));
}

int PointSpriteEffect::GetStreamSize(const StreamFormatVersion& version) const
{
    // Seven float32 values add 28 bytes, matching what Save writes.
    return Effect::GetStreamSize(version) + 4 * ParameterCount;
}

} // namespace Fm3
