#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Transformation.h"

namespace Fm3
{

class Camera;

// One queued part of an eco mesh: the small mesh (held) and its placement.
struct EcoMeshPart
{
    Pointer<TriMesh> mesh;
    Transformation placement;
};

// Many small placed meshes merged into one vertex and index buffer, drawn
// with one call. A camera-facing eco mesh turns every part about the
// vertical axis towards the camera each time it is drawn, so flat plant
// pictures look solid from every side. Only the merged geometry is saved,
// not the parts.
class EcoMesh : public TriMesh
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    explicit EcoMesh(bool cameraFacing);
    ~EcoMesh() override;

    // Queues a part (a reference to the mesh, a copy of the placement).
    void AddPart(TriMesh* mesh, const Transformation& placement);
    // Merges every queued part, replacing the mesh's arrays. The parts stay
    // queued, so a later build merges them again. Parts that lack an
    // attribute others have (normals, colours, texture coordinates) get
    // zero entries for it.
    void Build();
    // Rewrites the merged vertices: each part's model-space vertices turned
    // about y so that its +z axis points along the camera's view direction
    // (seen in this mesh's model space, projected onto x/z), plus the part's
    // translation. The placement's rotation and scale are not applied.
    void FaceCamera(const Camera* camera);

    bool IsCameraFacing() const { return cameraFacing; }
    int GetPartCount() const { return parts.GetQuantity(); }
    const EcoMeshPart& GetPart(int i) const { return parts[i]; }

    // Turns towards the renderer's camera first when camera-facing.
    void Draw(Renderer* renderer, bool flag) override;
    int GetMemorySize() const override;

private:
    // The factory's mesh: not camera-facing, room for ten parts.
    EcoMesh();

    Array<EcoMeshPart> parts;
    bool cameraFacing;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::EcoMesh)
