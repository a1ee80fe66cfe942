#pragma once

#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"

namespace Fm3
{

class Effect;
class FloatArray;
class IntArray;
class Texture;
class Vector2fArray;
class Vector3fArray;

// The drawable side of a particle system: a triangle mesh with room for a
// fixed number of particles, one quad of two triangles each. The system
// that controls it writes the per-particle arrays (index k for its k-th live
// particle) in every update.
class Particles : public TriMesh
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // No arrays, size scale 0, nothing active.
    Particles();
    // Room for capacity particles, drawn with texture, whose frames form a
    // grid x grid square of it (grid 1 to 4).
    Particles(int capacity, Texture* texture, int grid);
    ~Particles() override;

    // The number of particles the arrays hold: the positions' quantity.
    int GetCapacity() const;
    // Whether every per-particle array is there with the full capacity.
    bool HasParticleArrays() const;

    // Sets the inverse frame time from the time since the previous call (0
    // on the first) and remembers the time.
    void SetTime(double time);
    double GetLastTime() const { return lastTime; }
    double GetInverseFrameTime() const { return inverseFrameTime; }

    // The quads drawn: q, or the capacity when q is negative or above it.
    // The index, vertex, normal and effect arrays shrink or grow to match
    // within their storage.
    void SetActiveQuantity(int q);
    int GetActiveQuantity() const { return activeQuantity; }

    Vector3fArray* GetPositions() const { return positions; }
    // Position minus previous position of each particle.
    Vector3fArray* GetMotion() const { return motion; }
    FloatArray* GetAlpha() const { return alpha; }
    // Half-width of each quad before the size scale.
    FloatArray* GetSizes() const { return sizes; }
    // 0 .. 1 between colour A and colour B.
    FloatArray* GetLight() const { return light; }
    IntArray* GetFrames() const { return frames; }
    Effect* GetTemplateEffect() const { return templateEffect; }

    float GetSizeScale() const { return sizeScale; }
    void SetSizeScale(float scale) { sizeScale = scale; }
    int GetBillboardMode() const { return billboardMode; }
    void SetBillboardMode(int mode) { billboardMode = mode; }
    const ColorRGB& GetColorA() const { return colorA; }
    void SetColorA(const ColorRGB& color) { colorA = color; }
    const ColorRGB& GetColorB() const { return colorB; }
    void SetColorB(const ColorRGB& color) { colorB = color; }
    int GetGrid() const { return grid; }
    // Frames in the texture: grid x grid.
    int GetFrameCount() const { return frameCount; }
    float GetFrameWidth() const { return frameWidth; }
    float GetFrameHeight() const { return frameHeight; }

    int GetMemorySize() const override;

protected:
    Pointer<Vector3fArray> positions;
    Pointer<Vector3fArray> motion;
    Pointer<FloatArray> alpha;
    Pointer<FloatArray> sizes;
    Pointer<FloatArray> light;
    Pointer<IntArray> frames;
    float sizeScale;
    int billboardMode;
    int frameCount;
    ColorRGB colorA;
    ColorRGB colorB;
    int activeQuantity;
    Pointer<Effect> templateEffect;
    double lastTime;
    double inverseFrameTime;
    int grid;
    float frameWidth;
    float frameHeight;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Particles)
