/*
 * Builds smoothed vertex normals for an indexed triangle mesh and finds the triangles a ray hits.
 * GenerateNormals sets up the normal array and passes on to UpdateModelNormals, which refills it
 * through the grid computation. Both normal computations start from the same per-vertex face
 * normals and differ in how they find vertices at one position. Picking works in model space on
 * the same vertex and index arrays, and triangles with an index out of range are skipped in both
 * tasks.
 */
#include "engine/scene/geometry/TriMesh.h"
#include "engine/foundation/core/SystemCalls.h"

#include "engine/foundation/geometry/Ray.h"
#include "engine/foundation/geometry/RayTriangleQuery.h"
#include "engine/foundation/geometry/Triangle.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(TriMesh, "Fm3.TriMesh", Geometry)
FM3_IMPLEMENT_FACTORY(TriMesh)

namespace
{

// Vertices closer than this share one smoothed normal.
constexpr float SharedPositionDistance = 0.01f;

bool SharesPosition(const Vector3f& a, const Vector3f& b)
{
    // The comparison is strict and does not chain: with x at 0, 0.008 and 0.016, the middle vertex
    // shares with both others, but the outer two do not share with each other.
    return (a - b).Length() < SharedPositionDistance;
}

// Step 1 to 3: every vertex gets the unit normal of the last triangle that
// uses it (zero for a vertex no triangle uses).
std::vector<Vector3f> LastFaceNormals(int vertexCount, const Vector3f* positions, int indexCount,
                                      const int* indices)
{
    std::vector<Vector3f> faces(static_cast<std::size_t>(vertexCount));
    // One or two indices left over at the end form no triangle and are ignored.
    for (int t = 0; t + 2 < indexCount; t += 3)
    {
        const int i0 = indices[t];
        const int i1 = indices[t + 1];
        const int i2 = indices[t + 2];
        // A triangle with one bad index is dropped whole, so its valid corners keep what an
        // earlier triangle gave them.
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f e1 = positions[i1] - positions[i0];
        const Vector3f e2 = positions[i2] - positions[i0];
        const Vector3f c = e1.Cross(e2);
        // The normal is assigned, not added: a vertex used by triangles 0 and 5 ends with that of
        // triangle 5. The order of the indices therefore affects the result.
        faces[i0] = c;
        faces[i1] = c;
        faces[i2] = c;
    }
    // Scaling waits until the loop is done, so each vertex is normalised once, however many
    // triangles use it. With unit length, large triangles weigh no more than small ones in the
    // later sums.
    for (Vector3f& f : faces)
        f.Normalize();
    return faces;
}

} // namespace

TriMesh::PickRecord::PickRecord(TriMesh* mesh, float t, int triangle, float b0, float b1, float b2)
    : ::Fm3::PickRecord(mesh, t), triangle(triangle), b0(b0), b1(b1), b2(b2)
{
}

TriMesh::PickRecord::~PickRecord() = default;

TriMesh::TriMesh()
{
    geometryType = Triangles;
}

TriMesh::TriMesh(Vector3fArray* vertices, IntArray* indices, bool generateNormals, bool deviceNormals)
    : Geometry(vertices)
{
    this->indices = indices;
    geometryType = Triangles;
    // This comes last because the normals are computed from the indices assigned above.
    if (generateNormals)
        GenerateNormals(deviceNormals);
}

TriMesh::~TriMesh() = default;

int TriMesh::GetTriangleQuantity() const
{
    // The division drops an incomplete last triangle: 7 indices count as 2 triangles.
    return indices ? indices->GetQuantity() / 3 : 0;
}

void TriMesh::GenerateNormals(bool deviceNormals)
{
    profilingTimer->Start("TriMesh::GenerateNormals");
    const int wanted = deviceNormals ? 2 : 1;
    // Usage 2 marks device normals, and every other usage satisfies a request for ordinary ones.
    // When the kind agrees, the array is kept and its values are not recomputed here.
    const bool agrees = normals && (deviceNormals ? normals->GetUsage() == 2 : normals->GetUsage() != 2);
    if (!agrees)
    {
        const int count = GetVertexQuantity();
        Vector3f* block =
            count > 0 ? static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * count)) : nullptr;
        // The block is raw memory, so each vector is constructed in place before the array takes
        // it.
        for (int i = 0; block && i < count; ++i)
            new (block + i) Vector3f();
        // If the allocation failed the array is empty, and UpdateModelNormals then leaves it alone
        // because it is shorter than the vertex count.
        normals = new Vector3fArray(block ? count : 0, block, wanted);
        UpdateModelNormals();
    }
    profilingTimer->Stop("TriMesh::GenerateNormals");
}

// Compares every vertex with every other, so the time grows with the square of the vertex count.
// Three vertices at one corner with face normals (1,0,0), (0,1,0) and (0,0,1) sum to (1,1,1), and
// each gets about (0.577, 0.577, 0.577).
void TriMesh::ComputeNormalsByPairs(int vertexCount, const Vector3f* positions, int indexCount,
                                    const int* indices, Vector3f* normals)
{
    const std::vector<Vector3f> faces = LastFaceNormals(vertexCount, positions, indexCount, indices);
    for (int j = 0; j < vertexCount; ++j)
    {
        Vector3f sum;
        for (int k = 0; k < vertexCount; ++k)
        {
            if (SharesPosition(positions[k], positions[j]))
                sum += faces[k];
        }
        sum.Normalize();
        normals[j] = sum;
    }
}

// Files the vertices by cell first, then compares each one just with those in its own and the 26
// surrounding cells. SharesPosition still decides; the grid merely narrows the candidates.
void TriMesh::ComputeNormalsByGrid(int vertexCount, const Vector3f* positions, int indexCount,
                                   const int* indices, Vector3f* normals)
{
    const std::vector<Vector3f> faces = LastFaceNormals(vertexCount, positions, indexCount, indices);

    // Cells twice the sharing distance wide: positions that share lie in the
    // same or a neighbouring cell, whatever the rounding. Cells far out are
    // merged at the edge, which keeps neighbours neighbours; positions that
    // are not finite share with nothing (nor does the pairwise form).
    constexpr double CellsPerUnit = 0.5 / SharedPositionDistance;
    // The limit keeps the conversion to a 64-bit integer defined for huge coordinates and leaves
    // room for the neighbour offsets of -1 and 1.
    constexpr double Limit = 1.0e15;
    auto cellOf = [](float value, std::int64_t& cell)
    {
        if (!std::isfinite(value))
            return false;
        // There are 50 cells per unit, so 0.019 falls in cell 0 and 0.021 in cell 1. These two
        // share a position and are found through the neighbour search. Rounding down rather than
        // towards zero keeps the cells around 0 as wide as the others.
        const double scaled = std::floor(static_cast<double>(value) * CellsPerUnit);
        cell = static_cast<std::int64_t>(scaled < -Limit ? -Limit : (scaled > Limit ? Limit : scaled));
        return true;
    };
    struct Cell
    {
        std::int64_t x, y, z;
        bool operator==(const Cell& other) const { return x == other.x && y == other.y && z == other.z; }
    };
    struct CellHash
    {
        std::size_t operator()(const Cell& c) const
        {
            // Unequal cells may hash alike without harm, since the map also compares them with
            // operator==. The mixing affects speed, not the result.
            std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };

    std::vector<Cell> cells(static_cast<std::size_t>(vertexCount));
    std::vector<bool> placed(static_cast<std::size_t>(vertexCount), false);
    std::unordered_map<Cell, std::vector<int>, CellHash> grid;
    grid.reserve(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        Cell& c = cells[static_cast<std::size_t>(i)];
        // A vertex with a coordinate that is not finite stays out of the grid, and its cell entry,
        // perhaps half filled, is not read later.
        if (!cellOf(positions[i].x, c.x) || !cellOf(positions[i].y, c.y) || !cellOf(positions[i].z, c.z))
            continue;
        placed[i] = true;
        grid[c].push_back(i);
    }

    std::vector<int> near;
    for (int j = 0; j < vertexCount; ++j)
    {
        Vector3f sum;
        if (placed[j])
        {
            const Cell& c = cells[static_cast<std::size_t>(j)];
            near.clear();
            for (int dx = -1; dx <= 1; ++dx)
            {
                for (int dy = -1; dy <= 1; ++dy)
                {
                    for (int dz = -1; dz <= 1; ++dz)
                    {
                        // Each vertex is filed in a single cell and the 27 cells visited are
                        // distinct, so no vertex is collected twice. Vertex j finds itself in its
                        // own cell.
                        const auto found = grid.find(Cell{c.x + dx, c.y + dy, c.z + dz});
                        if (found == grid.end())
                            continue;
                        for (int k : found->second)
                        {
                            if (SharesPosition(positions[k], positions[j]))
                                near.push_back(k);
                        }
                    }
                }
            }
            // Summed in vertex order, as the pairwise form does.
            std::sort(near.begin(), near.end());
            // Floating-point sums depend on the order of the terms, and the cells deliver vertices
            // out of order. Without the sort the two forms could differ in the last bits.
            for (int k : near)
                sum += faces[k];
        }
        sum.Normalize();
        normals[j] = sum;
    }
}

void TriMesh::UpdateModelNormals()
{
    if (!normals)
        return;
    profilingTimer->Start("TriMesh::UpdateModelNormals");
    const int count = GetVertexQuantity();
    // The computation writes one normal per vertex, so an array with fewer entries is left
    // untouched.
    if (normals->GetQuantity() >= count && count > 0)
    {
        ComputeNormalsByGrid(count, vertices->GetData(), indices ? indices->GetQuantity() : 0,
                             indices ? indices->GetData() : nullptr, normals->GetData());
    }
    profilingTimer->Stop("TriMesh::UpdateModelNormals");
}

void TriMesh::GetWorldTriangle(int i, Vector3f out[3]) const
{
    // Neither the arrays nor the index values are checked here; the caller must pass a triangle of
    // a mesh that has both.
    const std::int32_t* index = indices->GetData() + 3 * i;
    const Vector3f* positions = vertices->GetData();
    for (int v = 0; v < 3; ++v)
        out[v] = world.ApplyForward(positions[index[v]]);
}

void TriMesh::DoPick(const Ray& ray, Array<::Fm3::PickRecord*>& results)
{
    // A ray that misses the world bound ends the test before any triangle is read.
    if (!worldBound->TestIntersection(ray))
        return;
    if (!vertices || !indices)
        return;
    // Moving the ray into model space once saves transforming the vertices of each triangle. The
    // direction goes through the vector form because it must not pick up the translation.
    const Ray modelRay(world.ApplyInverse(ray.origin), world.ApplyInverseVector(ray.direction));
    const Vector3f* positions = vertices->GetData();
    const std::int32_t* index = indices->GetData();
    const int count = GetVertexQuantity();
    const int triangles = GetTriangleQuantity();
    for (int i = 0; i < triangles; ++i)
    {
        const int i0 = index[3 * i];
        const int i1 = index[3 * i + 1];
        const int i2 = index[3 * i + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count)
            continue;
        const Triangle triangle(positions[i0], positions[i1], positions[i2]);
        RayTriangleQuery query(modelRay, triangle);
        if (query.Find())
        {
            // PickRecord here is the nested class, which adds the triangle number and weights; i
            // counts skipped triangles too, so it fits GetWorldTriangle.
            results.Append(new PickRecord(this, query.GetRayParameter(), i, query.GetTriangleB0(),
                                          query.GetTriangleB1(), query.GetTriangleB2()));
        }
    }
}

} // namespace Fm3
