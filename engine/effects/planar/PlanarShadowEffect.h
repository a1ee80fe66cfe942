#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

#include <cstdint>

namespace Fm3
{

class Light;
class TriMesh;

// Projects the subtree of its node onto each of its planes from the plane's
// light and darkens the plane there with the plane's shadow colour; drawn by
// the renderer's DrawPlanarShadow. The first triangle of each plane mesh, in
// world space, gives its plane.
class PlanarShadowEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // No planes.
    PlanarShadowEffect();
    // Empty planes and lights, colours (0, 0, 0, 0).
    explicit PlanarShadowEffect(int planeCount);
    ~PlanarShadowEffect() override;

    Effect* Clone() const override;
    // The Effect part, then per plane the mesh and the light (shared) and
    // the colour; a target with fewer planes is given as many as this
    // effect has.
    void CopyTo(Effect* target) const override;

    int GetPlaneCount() const { return planeCount; }
    TriMesh* GetPlane(int i) const;
    void SetPlane(int i, TriMesh* plane);
    Light* GetProjector(int i) const;
    void SetProjector(int i, Light* light);
    ColorRGBA GetShadowColor(int i) const;
    void SetShadowColor(int i, const ColorRGBA& color);

    // The Effect part, then each present plane mesh, then each present light.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Effect part: int32 plane count n; when n > 0 the
    // n colours (r, g, b, a as float32), n links of the plane meshes, then n
    // links of the lights.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void Resize(int count);

    std::int32_t planeCount;
    Array<Pointer<TriMesh>> shadowPlanes;
    Array<Pointer<Light>> shadowProjectors;
    Array<ColorRGBA> shadowColors;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PlanarShadowEffect)
