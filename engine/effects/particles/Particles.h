#pragma once

#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Transformation.h"

namespace Fm3
{

class Camera;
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
    // grid x grid square of it (grid 1 to 4; any other grid is taken as 1,
    // one frame of the whole texture).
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

    // The texture coordinates of the active effect (four per quad), null
    // when the effect has none.
    Vector2fArray* GetTextureCoordinates() const { return textureCoordinates; }

    // Replaces the template effect and rebuilds the active effect from it.
    void AttachEffect(Effect* effect) override;
    // The active effect becomes a clone of the template whose colour and
    // texture-coordinate arrays hold four entries per particle: the
    // template's colour i on the four corners of quad i, and the corners of
    // the whole texture on every quad.
    void RebuildEffectArrays();

    // Builds the quads for the renderer's camera and draws them, except in
    // a shadow map's casting pass that takes no geometry without alpha
    // blending when this mesh does not blend: then nothing is built or drawn.
    void Draw(Renderer* renderer, bool flag) override;
    // Turns the active particles into quads facing the camera in the
    // billboard mode: 0 camera-facing, 1 streaked along the screen motion,
    // 2 the same against the camera of the previous build, 3 aligned with
    // the motion.
    void BuildQuads(Camera* camera);

    // The mesh itself, then the positions and the sizes.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the TriMesh part: float size scale, int32 active
    // quantity, links of the positions, the sizes and the template effect.
    // A loaded mesh makes the other arrays, the quad indices and the active
    // effect for its positions' capacity with grid 1, as construction does.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // The per-particle arrays, vertices and quad indices for n particles.
    void MakeArrays(int n);
    void SetGrid(int gridSize);
    void BuildCameraFacing(int count, const Vector3f& right, const Vector3f& up);
    int BuildStreaks(Camera* camera, int count, const Vector3f& right, const Vector3f& up,
                     const Vector3f& direction);
    void BuildMotionAligned(Camera* camera, int count);
    // The colour and frame of particle i on the corners of quad q.
    void PaintQuad(int q, int i);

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
    Pointer<Vector2fArray> textureCoordinates;
    // The camera of the last build, which mode 2 compares with.
    Transformation previousCamera;
    bool hasPreviousCamera;
    // Set by a link: the active effect is made once the template is linked.
    bool effectArraysPending;
    // The vertex, normal and index arrays a stream loaded, replaced at the
    // link by the mesh's own.
    Pointer<Vector3fArray> loadedVertices;
    Pointer<Vector3fArray> loadedNormals;
    Pointer<IntArray> loadedIndices;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Particles)
