/*
 * Precomputes nearest-surface answers on a regular grid, so that a penetration query reads one
 * cell instead of searching the surface. BuildLookupGrid fills the grid through the derived
 * shape's ComputeBounds and ComputeSurfaceContact, then takes the probe mesh from BuildMesh; until
 * it has run, lookups answer false. LookupContact asks Contains, finds the cell through
 * GetCellIndex and corrects the stored depth for the actual point.
 */
#include "game/physics/collision/CollisionShape.h"

#include "engine/foundation/math/CheckedConversion.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

namespace
{

// The cell of one coordinate; false when the floor is no int.
bool CellOf(float coordinate, float origin, float inverseSize, int& cell)
{
    return TruncateToInteger(std::floor((coordinate - origin) * inverseSize), cell);
}

} // namespace

// BuildLookupGrid cannot be called from here, as it needs the derived class's overrides. Until it
// runs, the huge half extents keep a ClearOf test built on them from reporting a gap.
CollisionShape::CollisionShape()
    : boundingRadius(0.0f), halfExtents{FLT_MAX, FLT_MAX, FLT_MAX}, edgeFractions(0, 32),
      edgeSampleCounts(0, 32), edges(0, 64),
      vertices(0, 32), inverseCellSize{0.0f, 0.0f, 0.0f}, cellCount{0, 0, 0}, cells(0, 0)
{
}

CollisionShape::~CollisionShape() = default;

// No axis is held to its own count, so a point outside the grid can get the index of another row's
// cell: with 10 cells along x, cell (-1, 1, 0) gives 9. Callers check the result against the size
// of cells.
int CollisionShape::GetCellIndex(const Vector3f& point) const
{
    int x, y, z;
    if (!CellOf(point.x, gridOrigin.x, inverseCellSize[0], x) ||
        !CellOf(point.y, gridOrigin.y, inverseCellSize[1], y) ||
        !CellOf(point.z, gridOrigin.z, inverseCellSize[2], z))
        return -1;
    // In 64 bits, so that a point far outside cannot overflow the sum.
    const long long index =
        x + static_cast<long long>(cellCount[0]) * (y + static_cast<long long>(cellCount[1]) * z);
    if (index < 0 || index > 0x7FFFFFFF)
        return -1;
    return static_cast<int>(index);
}

void CollisionShape::BuildLookupGrid(float cellX, float cellY, float cellZ)
{
    float box[6];
    ComputeBounds(Vector3f::ZERO, Matrix3f::IDENTITY, box);
    const float wanted[3] = {cellX, cellY, cellZ};
    float size[3];
    float half[3];
    float origin[3];
    bool usable = true;
    long long total = 1;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = box[axis] - wanted[axis];
        const float high = box[axis + 3] + wanted[axis];
        origin[axis] = low;
        // A shape without extent or a cell size that is not positive gives
        // no count; such a grid stays empty and every lookup answers false.
        int count = 0;
        if (!TruncateToInteger(std::ceil((high - low) / wanted[axis]), count) || count < 1)
        {
            usable = false;
            count = 0;
        }
        cellCount[axis] = count;
        total *= count;
        // Rounding the count up shrinks the cells to fit the range exactly: a box from -1 to 1
        // with 0.8 wanted spans 3.6, which gives 5 cells of 0.72.
        size[axis] = count > 0 ? (high - low) / static_cast<float>(count) : 0.0f;
        inverseCellSize[axis] = count > 0 ? 1.0f / size[axis] : 0.0f;
        half[axis] = size[axis] * 0.5f;
    }
    gridOrigin = Vector3f(origin[0], origin[1], origin[2]);
    // A grid of more than a million cells is no quarter-box grid: refused.
    if (total > 1000000)
        usable = false;
    if (!usable)
    {
        cellCount[0] = cellCount[1] = cellCount[2] = 0;
        cells.SetQuantity(0);
    }
    else
    {
        cells.SetQuantity(static_cast<int>(total));
        for (int z = 0; z < cellCount[2]; ++z)
        {
            for (int y = 0; y < cellCount[1]; ++y)
            {
                for (int x = 0; x < cellCount[0]; ++x)
                {
                    const Vector3f centre(static_cast<float>(x) * size[0] + origin[0] + half[0],
                                          static_cast<float>(y) * size[1] + origin[1] + half[1],
                                          static_cast<float>(z) * size[2] + origin[2] + half[2]);
                    SurfaceContact contact;
                    ComputeSurfaceContact(centre, contact);
                    // Indexed through GetCellIndex rather than from x, y and z, so that a record
                    // is stored by the same arithmetic that later looks it up.
                    const int index = GetCellIndex(centre);
                    if (index >= 0 && index < cells.GetQuantity())
                        cells[index] = contact;
                }
            }
        }
    }

    // BuildMesh appends, so a second build would otherwise keep the old mesh.
    vertices.SetQuantity(0);
    edges.SetQuantity(0);
    edgeSampleCounts.SetQuantity(0);
    edgeFractions.SetQuantity(0);
    BuildMesh(vertices, edges);
    for (int axis = 0; axis < 3; ++axis)
        halfExtents[axis] = std::fmax(std::fabs(box[axis]), std::fabs(box[axis + 3]));
    // A vertex beyond the box widens the half extents. Edge samples lie between two vertices and
    // need no check of their own.
    for (int v = 0; v < vertices.GetQuantity(); ++v)
    {
        halfExtents[0] = std::fmax(halfExtents[0], std::fabs(vertices[v].x));
        halfExtents[1] = std::fmax(halfExtents[1], std::fabs(vertices[v].y));
        halfExtents[2] = std::fmax(halfExtents[2], std::fabs(vertices[v].z));
    }
    // Points are sampled along each edge every tenth of a unit: an edge of
    // length L gets floor(L / 0.1) + 1 parts, so one shorter than 0.1 gets
    // none. The quotient is a float (1.0 / 0.1 rounds to 10.0 exactly).
    for (int e = 0; e + 1 < edges.GetQuantity(); e += 2)
    {
        const Vector3f difference = vertices[edges[e]] - vertices[edges[e + 1]];
        int parts = 1;
        // A length of 0.35 gives 3, hence 4 parts, 3 samples and a fraction of 0.25. A length that
        // gives no int counts as 0, and the upper limit keeps the increment below from
        // overflowing.
        if (!TruncateToInteger(std::floor(difference.Length() / 0.1f), parts) || parts < 0 ||
            parts > 0x7FFFFFFE)
            parts = 0;
        parts += 1;
        edgeSampleCounts.Append(parts - 1);
        edgeFractions.Append(1.0f / static_cast<float>(parts));
    }
}

std::uint64_t CollisionShape::ContainsMask(const Vector3f* points, int count) const
{
    std::uint64_t mask = 0;
    // Points past the 64th are ignored, as the mask has no bit for them.
    for (int i = 0; i < count && i < 64; ++i)
    {
        if (Contains(points[i]))
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

bool CollisionShape::ClearOf(const CollisionShape&, const Matrix3f&, const Vector3f&) const
{
    return false;
}

bool CollisionShape::LookupContact(const Vector3f& point, SurfaceContact& out) const
{
    return Contains(point) && LookupInside(point, out);
}

bool CollisionShape::LookupInside(const Vector3f& point, SurfaceContact& out) const
{
    const int index = GetCellIndex(point);
    if (index < 0 || index >= cells.GetQuantity())
        return false;
    const SurfaceContact& cell = cells[index];
    out = cell;
    // The stored plane is kept and only the distance to it changes: with normal (0, 1, 0), depth
    // 0.5 stored at y = 0.5 becomes 0.3 for a point at y = 0.7.
    out.depth = cell.depth + cell.normal.Dot(cell.point - point);
    out.hit = out.depth > 0.0f;
    out.point = point;
    return true;
}

} // namespace Fm3
