#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"

namespace Fm3
{

class Geometry;
class GroundQuery;
class Light;
class ShadowMesh;

// Rebuilds its ShadowMesh's vertices every update: the source vertices in
// world space are projected along the light onto the ground plane under the
// mesh's reference point, then draped over a 4 x 4 grid of ground heights
// around them, lifted by the height offset. An update that finds no ground
// under the reference point, or a light that casts no direction, leaves the
// vertices where they were. The ground does not change under a controller:
// an update whose grid lies where the last one's did (the same box, the same
// reference height and flags) keeps the last heights instead of asking the
// ground again.
class ShadowMeshController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Grid samples along each axis.
    static constexpr int GridSize = 4;

    // What the stream factory makes: no light, no sources, no ground query,
    // height offset 0.05.
    ShadowMeshController();
    // Casts the meshes (not held; they must outlive the controller) from the
    // light onto the ground the query answers.
    ShadowMeshController(const Array<Geometry*>& meshes, Pointer<Light> light, GroundQuery* groundQuery);
    ~ShadowMeshController() override;

    bool Update(double applicationTime) override;

    float GetHeightOffset() const { return heightOffset; }
    void SetHeightOffset(float value) { heightOffset = value; }
    Light* GetLight() const { return light; }
    const Array<Geometry*>& GetSourceMeshes() const { return sourceMeshes; }
    GroundQuery* GetGroundQuery() const { return groundQuery; }
    bool UsesSse() const { return useSse; }
    // For comparing the two processor paths.
    void SetUseSse(bool value) { useSse = value; }
    // The grid heights of the last full update, h(gx, gz) at [gx * 4 + gz].
    const float* GetGridHeights() const { return gridHeights; }

    // Stream form after the Controller part: link of the light, int32 n, n
    // source-mesh references and one ground-query reference (saved as 0:
    // neither is an object of the stream). A loaded controller reads them
    // and keeps no sources and no ground query.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    // Steps 4 to 11 of the update; false when it stopped early.
    bool Cast(ShadowMesh& mesh);
    // The reference point and the light direction; false when the light
    // casts none.
    bool GetReferenceAndDirection(const ShadowMesh& mesh, Vector3f& reference, Vector3f& direction) const;
    // Projects the sources onto the plane into out; the x/z box of the result.
    void ProjectPlain(Vector3f* out, const Vector3f& normal, float d, const Vector3f& scaled, float box[4]) const;
    void ProjectSse(Vector3f* out, const Vector3f& normal, float d, const Vector3f& scaled, float box[4]) const;
    void SampleGrid(const Vector3f& reference, const float box[4], int flags);
    void DrapePlain(Vector3f* vertices, int count, const float box[4]) const;
    void DrapeSse(Vector3f* vertices, int count, const float box[4]) const;

    float heightOffset;
    Pointer<Light> light;
    Array<Geometry*> sourceMeshes;
    GroundQuery* groundQuery;
    bool useSse;
    float gridHeights[GridSize * GridSize];
    // Where the grid of gridHeights was sampled: the box, the reference
    // height and the flags (valid once sampled is set).
    bool sampled;
    float sampledBox[4];
    float sampledHeight;
    int sampledFlags;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShadowMeshController)
