#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

namespace Fm3
{

class Geometry;
class Light;

// Dot3 bump mapping of a geometry, drawn by the renderer's DrawBumpMap:
// texture 0 is the base texture, texture 1 the normal map, coordinate
// array 0 the coordinates the light vectors are computed with, and the RGB
// colour array (one colour per vertex) receives the tangent-space light
// vectors, encoded as 0.5 (v + 1).
class BumpMapEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    BumpMapEffect();
    ~BumpMapEffect() override;

    Effect* Clone() const override;
    // The Effect part, then the light, shared.
    void CopyTo(Effect* target) const override;

    Light* GetBumpLight() const;
    void SetBumpLight(Light* light);

    // Rewrites the RGB colours with the light vector of each vertex in the
    // tangent space of the first triangle that uses it. A light that is not
    // directional, point or spot leaves the colours as they were; a mesh
    // without normals gets black. Corners of degenerate triangles (short
    // edges, coordinates without area) get their normal.
    void ComputeLightVectors(Geometry* mesh);

    // The Effect part, then the light when there is one.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Effect part: link of the light.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Pointer<Light> bumpLight;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::BumpMapEffect)
