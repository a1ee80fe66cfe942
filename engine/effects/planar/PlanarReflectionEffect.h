#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

#include <cstdint>

namespace Fm3
{

class TriMesh;

// Mirrors the subtree of its node in each of its planes and blends the
// mirror image into the plane with the plane's reflectance (0 no
// reflection, 1 mirror only); drawn by the renderer's DrawPlanarReflection.
// The first triangle of each plane mesh, in world space, gives its plane.
class PlanarReflectionEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // No planes.
    PlanarReflectionEffect();
    // Empty planes and reflectances 0, for the caller to fill.
    explicit PlanarReflectionEffect(int planeCount);
    ~PlanarReflectionEffect() override;

    Effect* Clone() const override;
    // The Effect part, then per plane the mesh (shared) and the reflectance;
    // a target with fewer planes is given as many as this effect has.
    void CopyTo(Effect* target) const override;

    int GetPlaneCount() const { return planeCount; }
    TriMesh* GetPlane(int i) const;
    void SetPlane(int i, TriMesh* plane);
    float GetReflectance(int i) const;
    void SetReflectance(int i, float reflectance);

    // The Effect part, then each present plane mesh.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Effect part: int32 plane count n; when n > 0 the
    // n float32 reflectances, then n links of the plane meshes.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void Resize(int count);

    std::int32_t planeCount;
    Array<Pointer<TriMesh>> reflectionPlanes;
    Array<float> reflectances;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PlanarReflectionEffect)
