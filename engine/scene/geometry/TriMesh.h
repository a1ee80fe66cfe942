#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/graph/PickRecord.h"

namespace Fm3
{

// A triangle mesh: the indices are taken three at a time. It can generate
// smoothed normals and be picked by a ray.
class TriMesh : public Geometry
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // One hit triangle: its index and the barycentric weights of the hit
    // point with respect to its three vertices.
    class PickRecord : public ::Fm3::PickRecord
    {
    public:
        PickRecord(TriMesh* mesh, float t, int triangle, float b0, float b1, float b2);
        ~PickRecord() override;

        int triangle;
        float b0;
        float b1;
        float b2;
    };

    TriMesh();
    // The model bound is fitted to the vertices; with generateNormals the
    // normals are generated (kept as device data with deviceNormals).
    TriMesh(Vector3fArray* vertices, IntArray* indices, bool generateNormals, bool deviceNormals);
    ~TriMesh() override;

    int GetTriangleQuantity() const;
    // Makes normals of the wanted usage (2 device data, 1 otherwise) unless
    // the mesh already has some of that kind, and fills them.
    void GenerateNormals(bool deviceNormals);
    // Every vertex gets the normalised sum of the face normals last given to
    // the vertices at its position (within 0.01): shared corners are smooth.
    void UpdateModelNormals() override;
    // The three vertices of triangle i in world space; i must be valid.
    void GetWorldTriangle(int i, Vector3f out[3]) const;
    // Appends a record for every triangle the ray hits, in triangle order.
    void DoPick(const Ray& ray, Array<::Fm3::PickRecord*>& results) override;

    // The normal computation of UpdateModelNormals, pair by pair over all
    // vertices, as the reference the faster form must match bit for bit.
    static void ComputeNormalsByPairs(int vertexCount, const Vector3f* positions, int indexCount,
                                      const int* indices, Vector3f* normals);
    // The same result through a grid of the positions.
    static void ComputeNormalsByGrid(int vertexCount, const Vector3f* positions, int indexCount,
                                     const int* indices, Vector3f* normals);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::TriMesh)
