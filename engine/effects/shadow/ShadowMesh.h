#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"

namespace Fm3
{

class GroundQuery;
class Light;

// A projected shadow: a flattened copy of the vertices of a group of source
// meshes (a skier's body, one ski ...), laid onto the ground every frame by
// its ShadowMeshController. Its vertices are world positions, so its world
// transformation is set once to the identity and left alone. A stencil
// state lets every pixel be covered once, so overlapping triangles do not
// darken twice.
class ShadowMesh : public TriMesh
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // What the stream factory makes: no reference, query flags -1.
    ShadowMesh();
    // A mesh over the arrays, without normals. The reference is the node
    // whose world translation is the reference point, or (a geometry) the
    // geometry whose first vertex is; it carries the stencil state.
    ShadowMesh(Pointer<Object> reference, Pointer<Vector3fArray> vertices, Pointer<IntArray> indices,
               int queryFlags);
    ~ShadowMesh() override;

    // The shadow of the meshes (their indices one after another, raised by
    // the vertices before them), its vertices at zero until the first update,
    // with an active controller casting it from the light onto the ground.
    // The reference point is the node's when one is given, else the first
    // vertex of the first mesh. Null without meshes.
    static Pointer<ShadowMesh> Create(const Array<Geometry*>& meshes, Pointer<Light> light, GroundQuery* groundQuery,
                                      int queryFlags, Pointer<Spatial> referenceNode);

    // Names the mesh and its first controller (the mesh's name followed by
    // "_controller").
    void SetName(const String& newName) override;

    Geometry* GetReferenceGeometry() const { return referenceGeometry; }
    Spatial* GetReferenceNode() const { return referenceNode; }
    int GetQueryFlags() const { return queryFlags; }
    void SetQueryFlags(int flags) { queryFlags = flags; }

    // Stream form after the TriMesh part: links of the reference geometry
    // and the reference node (8 bytes). The query flags are not saved.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Pointer<Geometry> referenceGeometry;
    Pointer<Spatial> referenceNode;
    int queryFlags;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShadowMesh)
