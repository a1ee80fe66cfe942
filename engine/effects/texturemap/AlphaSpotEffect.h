#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/effect/Effect.h"

namespace Fm3
{

// Fades a subtree (vegetation) with one texture centred under the camera:
// the renderer's DrawAlphaSpot draws the node's subtree with the spot
// texture after each geometry's own textures, modulated, its coordinates
// generated from the world x and z and scaled by the spot scale. The offset
// is kept and streamed; no renderer reads it.
class AlphaSpotEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Apply mode and coordinate generation of the spot texture: modulate,
    // coordinates from the world position.
    static constexpr int SpotApplyMode = 2;
    static constexpr int SpotCoordinateGeneration = 3;

    AlphaSpotEffect();
    // One texture made from the image (an Image or an image definition the
    // texture manager loads later), with an empty coordinate entry.
    AlphaSpotEffect(SceneObject* image, float scaleX, float scaleY, float scaleZ);
    ~AlphaSpotEffect() override;

    Effect* Clone() const override;
    void CopyTo(Effect* target) const override;

    const Vector3f& GetSpotOffset() const { return spotOffset; }
    void SetSpotOffset(const Vector3f& offset) { spotOffset = offset; }
    const Vector3f& GetSpotScale() const { return spotScale; }
    void SetSpotScale(const Vector3f& scale) { spotScale = scale; }

    // Stream form after the Effect part: the scale, then the offset (three
    // float32 each).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Vector3f spotOffset;
    Vector3f spotScale;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AlphaSpotEffect)
