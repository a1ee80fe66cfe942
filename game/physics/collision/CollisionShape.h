#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/collision/SurfaceContact.h"

#include <cstdint>

namespace Fm3
{

// The solid of a rigid body in the body's own frame. The collision pass
// probes with its mesh (vertices, edges and points sampled along the edges)
// and asks its lookup grid which surface is nearest to a point inside it.
// Shapes are shared by any number of bodies and never change once their
// lookup grid is built; their owners delete them after the bodies.
class CollisionShape
{
public:
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;
    virtual ~CollisionShape();

    virtual bool Contains(const Vector3f& point) const = 0;
    // Contains of up to 64 points at once: bit i set where points[i] lies
    // inside.
    virtual std::uint64_t ContainsMask(const Vector3f* points, int count) const;
    // Appends the mesh vertices and the edges (pairs of vertex indices).
    virtual void BuildMesh(Array<Vector3f>& meshVertices, Array<int>& meshEdges) const = 0;
    // World box (min x, y, z, max x, y, z) of the shape placed at centre with
    // orientation rotation.
    virtual void ComputeBounds(const Vector3f& centre, const Matrix3f& rotation, float box[6]) const = 0;
    // The nearest surface to point; answers out.hit.
    virtual bool ComputeSurfaceContact(const Vector3f& point, SurfaceContact& out) const = 0;
    // Whether no probe of the moving shape (a mesh vertex or a point sampled
    // along an edge), placed in this shape's frame by toOther and offset,
    // can lie inside this shape, by a margin far wider than the rounding of
    // the placed probes. False when that is not certain; the base class
    // never tells.
    virtual bool ClearOf(const CollisionShape& moving, const Matrix3f& toOther, const Vector3f& offset) const;

    // The cell of point: floor((p - origin) * inverse cell size) per axis,
    // x + n_x * (y + n_y * z). -1 when a coordinate does not give an int (a
    // point that is not finite or far outside the grid).
    int GetCellIndex(const Vector3f& point) const;
    // Fills the lookup grid with cells of about the given sizes over the
    // shape's box widened by one cell on each side, then makes the mesh and
    // the sample counts of its edges.
    void BuildLookupGrid(float cellX, float cellY, float cellZ);
    // For a point inside the shape: the nearest surface as its grid cell saw
    // it, the depth measured again from point on the plane the cell found.
    // True also when that depth is not positive. False, out untouched, for a
    // point outside the shape or outside the grid.
    bool LookupContact(const Vector3f& point, SurfaceContact& out) const;
    // LookupContact for a point that Contains has already taken in.
    bool LookupInside(const Vector3f& point, SurfaceContact& out) const;

    // sqrt(a^2 + b^2 + c^2) of the half extents or radii.
    float boundingRadius;
    // Half extents along the shape's own axes of a box centred on its origin
    // that holds both the mesh and every point the shape contains; set with
    // the lookup grid (FLT_MAX before).
    float halfExtents[3];
    // Inertia tensor for a mass of 1; owners scale it by the mass.
    Matrix3f unitInertia;
    // Per edge: 1 / n and the sample count n - 1.
    Array<float> edgeFractions;
    Array<int> edgeSampleCounts;
    // Index pairs into the vertices.
    Array<int> edges;
    Array<Vector3f> vertices;

    // The lookup grid: cells of SurfaceContact records, x fastest, then y,
    // then z, covering the shape's box widened by one cell.
    float inverseCellSize[3];
    int cellCount[3];
    Vector3f gridOrigin;
    Array<SurfaceContact> cells;

protected:
    CollisionShape();
};

} // namespace Fm3
