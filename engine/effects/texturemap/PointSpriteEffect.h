#pragma once

#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// A subtree drawn as point sprites by the renderer's DrawPointSprite. The
// seven sprite parameters are kept and streamed; no renderer here reads
// them.
class PointSpriteEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int ParameterCount = 7;

    // Parameters 1, 100, 20, 0, 0, 0, 0.
    PointSpriteEffect();
    ~PointSpriteEffect() override;

    Effect* Clone() const override;
    void CopyTo(Effect* target) const override;

    float GetSpriteParameter(int i) const;
    void SetSpriteParameter(int i, float value);

    // Stream form after the Effect part: the seven parameters as float32.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    float spriteParameters[ParameterCount];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PointSpriteEffect)
