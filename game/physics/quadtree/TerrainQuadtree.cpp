/*
 * Builds a quadtree over the terrain's triangles and answers height, normal and contact questions
 * from it. AddMesh copies triangles in world space and widens the bounds; Build squares the
 * bounds, inserts the triangles, fills the empty slots and packs each leaf's triangles in groups
 * of four. A query walks from the root to the one leaf under the point, or takes it from a
 * LeafRange of recent leaves, then searches that leaf or uses its fitted plane. Build has to
 * follow AddMesh, since it alone puts triangles in the tree, and it renews serial so that kept
 * leaf ranges lapse.
 */
#include "game/physics/quadtree/TerrainQuadtree.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/physics/world/PhysicsLogCategories.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Fm3
{

namespace
{

// The inverse of the row-major 2 x 2 matrix m, or the zero matrix when it is
// (nearly) singular.
void Inverse2(const float m[4], float out[4])
{
    // The cutoff is absolute: {2, 0, 0, 2} has determinant 4 and gives {0.5, 0, 0, 0.5}, while a
    // determinant of 1e-6 or less in size gives four zeros. No invertible matrix has an all-zero
    // inverse, so AddMesh can read the zeros as singular.
    const float det = m[0] * m[3] - m[2] * m[1];
    if (std::fabs(det) > 1e-6f)
    {
        out[0] = m[3] / det;
        out[1] = -m[1] / det;
        out[2] = -m[2] / det;
        out[3] = m[0] / det;
    }
    else
    {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
    }
}

// One bit a lane, lane 0 lowest, set where the lane is true (all bits set).
int LaneMask(std::int32_t __attribute__((vector_size(16))) lanes)
{
#if defined(__SSE__)
    // Gathers the sign bit of each lane, which a true lane has set along with all its others:
    // lanes 0 and 2 true give 1 + 4 = 5.
    return _mm_movemask_ps(reinterpret_cast<__m128>(lanes));
#else
    return (lanes[0] != 0 ? 1 : 0) | (lanes[1] != 0 ? 2 : 0) | (lanes[2] != 0 ? 4 : 0) |
           (lanes[3] != 0 ? 8 : 0);
#endif
}

// The height over point of the plane through v0 with normal n.
float PlaneHeight(const Vector3f& n, const Vector3f& v0, const Vector3f& point)
{
    // Moves point straight up or down onto the plane, so its own y cancels out but for rounding.
    // With n = (0.6, 0.8, 0), v0 at the origin and point (4, 10, 0) this is 10 - 10.4 / 0.8 = -3.
    // n.y must not be 0; AddMesh sees to that by dropping triangles without x/z area.
    return point.y + (n.Dot(v0) - n.Dot(point)) / n.y;
}

// The borders count as inside, so a vertex on the line between two quadrants lies in both and its
// triangle goes into both.
bool InRectangle(const Vector3f& p, const Vector3f& qmin, const Vector3f& qmax)
{
    return qmin.x <= p.x && p.x <= qmax.x && qmin.z <= p.z && p.z <= qmax.z;
}

// Whether the x/z segments p0-p1 and q0-q1 cross: both parameters of the
// 2 x 2 system in [0, 1]. A singular system gives the parameters (0, 0) and
// so counts as crossing.
bool SegmentsCross(const Vector3f& p0, const Vector3f& p1, const Vector3f& q0, const Vector3f& q1)
{
    // Solves p0 + s (p1 - p0) = q0 + t (q1 - q0) in x and z. For (0,0)-(2,2) and (0,2)-(2,0) the
    // determinant is 8 and s = t = 0.5: they cross in the middle.
    const float m[4] = {p1.x - p0.x, -(q1.x - q0.x), p1.z - p0.z, -(q1.z - q0.z)};
    float inverse[4];
    Inverse2(m, inverse);
    const float rx = q0.x - p0.x;
    const float rz = q0.z - p0.z;
    const float s = inverse[0] * rx + inverse[1] * rz;
    const float t = inverse[2] * rx + inverse[3] * rz;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

// The four corners of the rectangle, x varying first.
void Corners(const Vector3f& qmin, const Vector3f& qmax, Vector3f corners[4])
{
    // OverlapsRect relies on this order: 0-1 and 2-3 are the edges along x, 0-3 and 1-2 the
    // diagonals. The y of 0 is a placeholder, since the users look at x and z or work out a
    // height.
    corners[0] = Vector3f(qmin.x, 0.0f, qmin.z);
    corners[1] = Vector3f(qmax.x, 0.0f, qmin.z);
    corners[2] = Vector3f(qmin.x, 0.0f, qmax.z);
    corners[3] = Vector3f(qmax.x, 0.0f, qmax.z);
}

Vector3f Half(const Vector3f& low, const Vector3f& high)
{
    return Vector3f((high.x - low.x) / 2.0f, (high.y - low.y) / 2.0f, (high.z - low.z) / 2.0f);
}

Vector3f Middle(const Vector3f& low, const Vector3f& high)
{
    return Vector3f((low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f);
}

// Quadrant i of a node's rectangle: bit 0 the upper x half, bit 1 the upper
// z half.
void Quadrant(int i, const Vector3f& nodeMin, const Vector3f& half, Vector3f& qmin, Vector3f& qmax)
{
    // The numbering must agree with QuadtreeNode::ChildIndex, or lookups would go to the wrong
    // child. For a node from (0, 0) with half 8, quadrant 1 covers x 8 to 16 and z 0 to 8.
    qmin = nodeMin + Vector3f((i & 1) ? half.x : 0.0f, 0.0f, (i & 2) ? half.z : 0.0f);
    qmax = qmin + half;
}

} // namespace

namespace
{

// The last number given out. Trees take the value after the increment, so the first gets 1 and
// none has 0; being atomic, it gives different numbers to trees made on different threads at once.
std::atomic<std::uint64_t> lastSerial{0};

} // namespace

// The bounds start inside out, min at FLT_MAX and max at -FLT_MAX, so that the first vertex
// AddMesh sees sets both.
TerrainQuadtree::TerrainQuadtree()
    : keepAll(true), maxDepth(8), splitDepth(8), threshold(0.05f), serial(++lastSerial), vertices(0, 1024),
      freeLeaves(1100, 100), freeNodes(1100, 100), leafBlocks(0, 16), nodeBlocks(0, 16), triangleCount(0),
      max(-FLT_MAX, -FLT_MAX, -FLT_MAX), min(FLT_MAX, FLT_MAX, FLT_MAX), root(nullptr), triangles(0, 1024)
{
}

// Triangles were allocated one by one, leaves and nodes in blocks. The free lists, the child slots
// and root only point into those blocks, so nothing is deleted through them.
TerrainQuadtree::~TerrainQuadtree()
{
    for (int i = 0; i < triangles.GetQuantity(); ++i)
        delete triangles[i];
    for (int i = 0; i < leafBlocks.GetQuantity(); ++i)
        delete[] leafBlocks[i];
    for (int i = 0; i < nodeBlocks.GetQuantity(); ++i)
        delete[] nodeBlocks[i];
}

// Appends the mesh's triangles in world space, taken with the transform the mesh has at this
// moment; a later move of the mesh does not show here. A null mesh, or one without vertices or
// indices, adds nothing.
void TerrainQuadtree::AddMesh(TriMesh* mesh)
{
    if (!mesh)
        return;
    const Vector3fArray* meshVertices = mesh->GetVertices();
    const IntArray* meshIndices = mesh->GetIndices();
    if (!meshVertices || !meshIndices)
        return;
    const int vertexCount = meshVertices->GetQuantity();
    const Vector3f* source = meshVertices->GetData();
    const std::int32_t* indices = meshIndices->GetData();
    // Leaves out an incomplete last triangle: 10 indices are read as 9, three triangles.
    const int indexCount = meshIndices->GetQuantity() - meshIndices->GetQuantity() % 3;
    const Transformation& world = mesh->world;
    int unnamed = 0;
    for (int t = 0; t < indexCount; t += 3)
    {
        const int corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        // Checked before anything is appended, so a triangle with a bad index leaves no trace but
        // the count, which is logged once for the whole mesh.
        if (corner[0] < 0 || corner[0] >= vertexCount || corner[1] < 0 || corner[1] >= vertexCount ||
            corner[2] < 0 || corner[2] >= vertexCount)
        {
            ++unnamed;
            continue;
        }
        // Each triangle gets three vertices of its own, even where the mesh shares them, so its
        // indices are first, first + 1 and first + 2.
        const int first = vertices.GetQuantity();
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f v = world.ApplyForward(source[corner[k]]);
            vertices.Append(v);
            min = Vector3f(v.x < min.x ? v.x : min.x, v.y < min.y ? v.y : min.y, v.z < min.z ? v.z : min.z);
            max = Vector3f(v.x > max.x ? v.x : max.x, v.y > max.y ? v.y : max.y, v.z > max.z ? v.z : max.z);
        }
        const Vector3f v0 = vertices[first];
        const Vector3f v1 = vertices[first + 1];
        const Vector3f v2 = vertices[first + 2];
        const Vector3f e1 = v1 - v0;
        const Vector3f e2 = v2 - v0;
        TerrainTriangle shape;
        // The columns are the two edges from v0, so the matrix takes (u, w) to the x/z offset u e1
        // + w e2. Its inverse takes an offset back to (u, w), which is what ContainsXZ tests.
        const float m[4] = {e1.x, e2.x, e1.z, e2.z};
        Inverse2(m, shape.inverseXZ);
        // By now the three corners are in vertices and in the bounds; only the triangle itself is
        // left out.
        if (shape.inverseXZ[0] == 0.0f && shape.inverseXZ[1] == 0.0f && shape.inverseXZ[2] == 0.0f &&
            shape.inverseXZ[3] == 0.0f)
            continue; // no x/z area: nothing can stand on it
        shape.i0 = first;
        shape.i1 = first + 1;
        shape.i2 = first + 2;
        shape.id = 0;
        // The winding decides which way this points. Clearance needs it to point up, and ContactIn
        // takes the side it points away from as inside the ground.
        shape.normal = e1.Cross(e2);
        shape.normal.Normalize();
        shape.min = Vector3f(std::fmin(std::fmin(v0.x, v1.x), v2.x), std::fmin(std::fmin(v0.y, v1.y), v2.y),
                             std::fmin(std::fmin(v0.z, v1.z), v2.z));
        shape.max = Vector3f(std::fmax(std::fmax(v0.x, v1.x), v2.x), std::fmax(std::fmax(v0.y, v1.y), v2.y),
                             std::fmax(std::fmax(v0.z, v1.z), v2.z));
        ++triangleCount;
        triangles.Append(new TerrainTriangle(shape));
    }
    if (unnamed > 0)
        Log::CategoryError(PhysicsLogCategory, "terrain mesh %s: %d triangles name no vertex, left out",
                           mesh->GetName().GetText(), unnamed);
}

// Makes the tree from the triangles added so far. The order matters: the bounds are squared first
// because each level of Insert halves them, and packing comes last because it copies the finished
// leaves.
void TerrainQuadtree::Build()
{
    const float hx = (max.x - min.x) / 2.0f;
    const float hz = (max.z - min.z) / 2.0f;
    // Widens the shorter side about its centre, which makes the root and so every quadrant square.
    // Bounds of x 0 to 100 and z 0 to 40 become z -30 to 70.
    if (hz < hx)
    {
        const float centreZ = (min.z + max.z) / 2.0f;
        min.z = centreZ - hx;
        max.z = centreZ + hx;
    }
    else
    {
        const float centreX = (min.x + max.x) / 2.0f;
        min.x = centreX - hz;
        max.x = centreX + hz;
    }
    const Vector3f centre = Middle(min, max);
    if (!root)
        root = AllocNode(centre, nullptr);
    root->centre = centre;

    const unsigned total = static_cast<unsigned>(triangles.GetQuantity());
    for (int i = 0; i < triangles.GetQuantity(); ++i)
    {
        Insert(root, triangles[i], min, max, 0, false);
        // The walk is only worth its time when the line is written.
        if (i % 1000 == 0 && PhysicsLogCategory.Accepts(3))
        {
            Statistics statistics;
            CollectStatistics(root, statistics);
            const double leaves = statistics.leaves;
            Log::CategoryDebug(PhysicsLogCategory, "%u/%u leaves: %u avgtriangles: %f avgerror %f",
                               static_cast<unsigned>(i), total, statistics.leaves,
                               leaves > 0 ? statistics.references / leaves : 0.0,
                               leaves > 0 ? statistics.errorSum / leaves : 0.0);
        }
    }
    // Comes before Pack so that the slots filled here with empty leaves are packed too, as leaves
    // with no groups.
    Finalize(root);
    // The leaves may have changed: no thread's leaf range holds any longer.
    serial = ++lastSerial;
    // The groups hold copies of normals, ids and first vertices: a triangle changed after this
    // would still answer with its old values wherever the packed copy is read.
    packed.clear();
    packed.reserve(CountGroups(root));
    Pack(root);
}

// Finds how far the leaf's triangles rise above the leaf's own plane, over the x/z area their
// inside tests could accept, and adds bounds for rounding. SearchPenetration skips its search for
// points beyond the result, so it may come out too large but not too small: too large costs a
// search, too small loses a contact.
float TerrainQuadtree::Clearance(const QuadtreeLeaf& leaf) const
{
    // Worked out in double with generous bounds on float rounding (8 times
    // FLT_EPSILON where a few unit roundoffs would do).
    constexpr float Never = std::numeric_limits<float>::infinity();
    constexpr double Rounding = 8.0 * FLT_EPSILON;
    // How far the inside test's rounding may move its barycentric answers;
    // a triangle whose test could move them further is too thin to tell.
    constexpr double Slack = 1e-3;
    // Steeper planes than this are left to the search.
    constexpr float LeastUp = 0.01f;
    const int n = leaf.triangles.GetQuantity();
    const Vector3f& m = leaf.normal;
    // Written as !(m.y >= LeastUp) so that a NaN also ends here. An empty leaf does too, and its
    // search ends at once anyway.
    if (n == 0 || !(m.y >= LeastUp) || !std::isfinite(m.x) || !std::isfinite(m.z) || !std::isfinite(leaf.d) ||
        std::fabs(m.x) > 1.0f || std::fabs(m.z) > 1.0f)
        return Never;
    const double mx = m.x;
    const double my = m.y;
    const double mz = m.z;
    const double d = leaf.d;
    double clear = -std::numeric_limits<double>::infinity();
    for (int t = 0; t < n; ++t)
    {
        // Every triangle of the leaf has to pass; one that cannot be bounded makes the whole leaf
        // answer Never.
        const TerrainTriangle& triangle = *leaf.triangles[t];
        const Vector3f& normal = triangle.normal;
        if (!(normal.y >= LeastUp) || !std::isfinite(normal.x) || !std::isfinite(normal.z) ||
            std::fabs(normal.x) > 1.0f || std::fabs(normal.z) > 1.0f)
            return Never;
        const Vector3f& v0 = vertices.GetArray()[triangle.i0];
        const float* inverse = triangle.inverseXZ;
        const double a = inverse[0];
        const double b = inverse[1];
        const double c = inverse[2];
        const double e = inverse[3];
        // The determinant of the stored inverse, needed to turn it back into the edge matrix and
        // so get offsets from (u, w).
        const double determinant = a * e - b * c;
        if (!std::isfinite(determinant) || determinant == 0.0)
            return Never;
        // The test takes (u, w) = inverse (dx, dz); the x/z offsets from v0
        // it takes lie in the triangle these answers span.
        const double answers[3][2] = {
            {-Slack, -Slack}, {1.0 + 4.0 * Slack, -Slack}, {-Slack, 1.0 + 4.0 * Slack}};
        const double nx = normal.x;
        const double ny = normal.y;
        const double nz = normal.z;
        double highest = -std::numeric_limits<double>::infinity();
        double extent = 0.0;
        double rise = 0.0;
        double size = 0.0;
        // These are the corners of a slightly enlarged triangle, with u and w down to -0.001 and u
        // + w up to 1.003. The leaf offset is linear over the triangle's plane, so its largest
        // value lies at one of the three.
        for (const auto& answer : answers)
        {
            const double dx = (e * answer[0] - b * answer[1]) / determinant;
            const double dz = (-c * answer[0] + a * answer[1]) / determinant;
            const double x = v0.x + dx;
            const double z = v0.z + dz;
            // The height of the triangle's plane (through v0, square to
            // its normal) there, and the leaf's plane offset of that point.
            const double dy = -(nx * dx + nz * dz) / ny;
            const double y = v0.y + dy;
            highest = std::max(highest, mx * x + my * y + mz * z - d);
            extent = std::max(extent, std::max(std::fabs(dx), std::fabs(dz)));
            rise = std::max(rise, std::fabs(dy));
            size = std::max(size, std::fabs(x) + std::fabs(y) + std::fabs(z));
        }
        const double spread = std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(e);
        // The left side bounds the rounding in u and w. It has to stay within the slack the
        // corners were enlarged by, or the inside test might accept points outside them; a NaN
        // fails as well.
        if (!(Rounding * spread * extent <= Slack))
            return Never;
        // A contact's depth n . (v0 - p) is below 0, rounding and all, once
        // p lies this far above the triangle's plane ...
        const double above = Rounding * (2.0 * extent + rise) / (ny - Rounding);
        // ... which the leaf's offset of p shows, less its own rounding.
        const double offset = highest + (1.0 + Rounding) * my * above + Rounding * (size + std::fabs(d));
        // The leaf's bound is that of its worst triangle, since the search could end in any of
        // them.
        clear = std::max(clear, offset);
    }
    // A last margin for the double arithmetic itself. The range is checked before the conversion,
    // as a double beyond float's range has no defined float value.
    clear += 1e-6 * (1.0 + std::fabs(clear));
    if (!std::isfinite(clear) || clear >= FLT_MAX)
        return Never;
    // The conversion may round down, which would put the bound below the value just proved; the
    // next float up restores it.
    float rounded = static_cast<float>(clear);
    if (static_cast<double>(rounded) < clear)
        rounded = std::nextafter(rounded, Never);
    return rounded;
}

// Groups needed below node, each leaf rounded up to whole groups by itself: 5 triangles take 2,
// none take 0. Pack must group the same way for the reserve to fit.
std::size_t TerrainQuadtree::CountGroups(const QuadtreeNode* node) const
{
    std::size_t count = 0;
    for (const QuadtreeHeader* child : node->children)
    {
        if (!child)
            continue;
        if (child->isLeaf)
            count += static_cast<std::size_t>(
                         static_cast<const QuadtreeLeaf*>(child)->triangles.GetQuantity() + 3) /
                     4;
        else
            count += CountGroups(static_cast<const QuadtreeNode*>(child));
    }
    return count;
}

// Appends the groups of each leaf in one unbroken run, in the order of its triangle list.
// FindPacked finds the run's end from the triangle count, so the list must not change after this.
void TerrainQuadtree::Pack(QuadtreeNode* node)
{
    const Vector3f* v = vertices.GetArray();
    for (QuadtreeHeader* child : node->children)
    {
        if (!child)
            continue;
        if (!child->isLeaf)
        {
            Pack(static_cast<QuadtreeNode*>(child));
            continue;
        }
        QuadtreeLeaf* leaf = static_cast<QuadtreeLeaf*>(child);
        // An index and not a pointer, so it holds even if packed moves as it grows. An empty leaf
        // gets one too, with a run of length 0, and so uses the packed path.
        leaf->packedFirst = static_cast<int>(packed.size());
        leaf->clearAbove = Clearance(*leaf);
        const int n = leaf->triangles.GetQuantity();
        for (int first = 0; first < n; first += 4)
        {
            PackedGroup group;
            for (int lane = 0; lane < 4; ++lane)
            {
                const int t = first + lane;
                const TerrainTriangle* triangle = t < n ? leaf->triangles[t] : nullptr;
                // Fills the unused lanes of a last group. NaN offsets make u and w NaN, every
                // comparison with them is false, and the lane is never chosen.
                const Vector3f filler(std::numeric_limits<float>::quiet_NaN(), 0.0f,
                                      std::numeric_limits<float>::quiet_NaN());
                const Vector3f& v0 = triangle ? v[triangle->i0] : filler;
                group.x0[lane] = v0.x;
                group.z0[lane] = v0.z;
                for (int k = 0; k < 4; ++k)
                    group.inverseXZ[k][lane] = triangle ? triangle->inverseXZ[k] : 0.0f;
                group.y0[lane] = v0.y;
                const Vector3f normal = triangle ? triangle->normal : Vector3f(0.0f, 0.0f, 0.0f);
                group.normal[0][lane] = normal.x;
                group.normal[1][lane] = normal.y;
                group.normal[2][lane] = normal.z;
                group.id[lane] = triangle ? triangle->id : 0;
                group.triangle[lane] = triangle;
            }
            packed.push_back(group);
        }
    }
}

// Puts the triangle into each quadrant it overlaps, so one triangle may be listed in many leaves.
// Lists grow in the order of insertion, and Split keeps it, so where triangles overlap a search
// finds the one added first. While refining, leaves are only filled; Refine fits and splits them
// afterwards.
void TerrainQuadtree::Insert(QuadtreeNode* node, TerrainTriangle* triangle, const Vector3f& nodeMin,
                             const Vector3f& nodeMax, int depth, bool refining)
{
    const Vector3f half = Half(nodeMin, nodeMax);
    for (int i = 0; i < 4; ++i)
    {
        Vector3f qmin, qmax;
        Quadrant(i, nodeMin, half, qmin, qmax);
        // OverlapsRect's own first test, in line: most quadrants lie apart
        // from the triangle's box.
        if (triangle->max.x < qmin.x || triangle->min.x > qmax.x || triangle->max.z < qmin.z ||
            triangle->min.z > qmax.z || !OverlapsRect(*triangle, qmin, qmax))
            continue;
        QuadtreeHeader* child = node->children[i];
        if (!child)
        {
            // The root's call has depth 0, so with maxDepth 8 the leaves hang from nodes at depth
            // 8. That is nine halvings: a leaf's side is 1/512 of the root's.
            if (depth < maxDepth)
            {
                QuadtreeNode* inner = AllocNode(Middle(qmin, qmax), node);
                node->children[i] = inner;
                Insert(inner, triangle, qmin, qmax, depth + 1, refining);
            }
            else
            {
                QuadtreeLeaf* leaf = AllocLeaf(node);
                node->children[i] = leaf;
                leaf->id = triangle->id;
                leaf->triangles.Append(triangle);
                // With keepAll set, as constructed, a leaf is fitted here, on its first triangle;
                // later ones are only added to its list.
                if (keepAll)
                {
                    FitPlane(*leaf, qmin, qmax);
                }
                else if (!refining)
                {
                    leaf->fitted = true;
                    FitPlane(*leaf, qmin, qmax);
                }
            }
        }
        else if (!child->isLeaf)
        {
            Insert(static_cast<QuadtreeNode*>(child), triangle, qmin, qmax, depth + 1, refining);
        }
        else
        {
            QuadtreeLeaf* leaf = static_cast<QuadtreeLeaf*>(child);
            leaf->triangles.Append(triangle);
            if (keepAll || refining)
                continue;
            leaf->fitted = true;
            FitPlane(*leaf, qmin, qmax);
            // Leaves start at nodes of depth maxDepth, so this needs a splitDepth greater than
            // that. Split gives the leaf back to the pool, so leaf must not be used after it.
            if (half.x > threshold && depth < splitDepth && leaf->triangles.GetQuantity() >= 5)
                Split(node, i, qmin, qmax, depth);
        }
    }
}

// Replaces the leaf in the slot by an inner node and shares its triangles out among new leaves
// below. All of them go in before Refine fits any plane, which saves a fit per triangle.
void TerrainQuadtree::Split(QuadtreeNode* node, int slot, const Vector3f& qmin, const Vector3f& qmax,
                            int depth)
{
    QuadtreeLeaf* leaf = static_cast<QuadtreeLeaf*>(node->children[slot]);
    QuadtreeNode* inner = AllocNode(Middle(qmin, qmax), node);
    // The slot is switched while the old leaf is still held, as its list drives the loop below.
    node->children[slot] = inner;
    for (int t = 0; t < leaf->triangles.GetQuantity(); ++t)
        Insert(inner, leaf->triangles[t], qmin, qmax, depth + 1, true);
    Refine(inner, qmin, qmax, depth + 1);
    // Only now: Reset empties the list the loop was reading.
    FreeLeaf(leaf);
}

// Fits every leaf below node and splits those that still fit badly. Split calls back into Refine
// one level down, and the recursion ends because a split needs depth below splitDepth.
void TerrainQuadtree::Refine(QuadtreeNode* node, const Vector3f& nodeMin, const Vector3f& nodeMax, int depth)
{
    const Vector3f half = Half(nodeMin, nodeMax);
    for (int i = 0; i < 4; ++i)
    {
        QuadtreeHeader* child = node->children[i];
        if (!child)
            continue;
        Vector3f qmin, qmax;
        Quadrant(i, nodeMin, half, qmin, qmax);
        if (!child->isLeaf)
        {
            Refine(static_cast<QuadtreeNode*>(child), qmin, qmax, depth + 1);
            continue;
        }
        QuadtreeLeaf* leaf = static_cast<QuadtreeLeaf*>(child);
        leaf->fitted = true;
        FitPlane(*leaf, qmin, qmax);
        // The error is signed, hence fabs. Leaves with four triangles or fewer stay whole however
        // badly they fit.
        if (std::fabs(leaf->fitError) > threshold && depth < splitDepth && leaf->triangles.GetQuantity() >= 5)
            Split(node, i, qmin, qmax, depth);
    }
}

// Tries the plane of each triangle in the leaf and keeps the one whose largest deviation is
// smallest. Every try samples all the triangles again, so the work grows with the square of their
// number.
void TerrainQuadtree::FitPlane(QuadtreeLeaf& leaf, const Vector3f& qmin, const Vector3f& qmax) const
{
    float best = FLT_MAX;
    const Vector3f* v = vertices.GetArray();
    for (int t = 0; t < leaf.triangles.GetQuantity(); ++t)
    {
        const TerrainTriangle& triangle = *leaf.triangles[t];
        const float d = triangle.normal.Dot(v[triangle.i0]);
        const float error = PlaneFitError(leaf, triangle.normal, d, qmin, qmax);
        // Strictly less, so of equally good planes the first triangle's stays. With no triangles
        // the leaf keeps the plane it had.
        if (std::fabs(error) < best)
        {
            best = std::fabs(error);
            leaf.normal = triangle.normal;
            leaf.d = d;
            leaf.fitError = error;
            leaf.id = triangle.id;
        }
    }
}

// Returns the sampled deviation from the plane that is largest in size, with its sign: positive
// means terrain on the side the normal points to. It also works out leaf.maxHeight afresh; the
// samples do not depend on the plane, so each call from FitPlane gives the same height. Without a
// sample the result is 0 and maxHeight stays -FLT_MAX.
float TerrainQuadtree::PlaneFitError(QuadtreeLeaf& leaf, const Vector3f& normal, float d,
                                     const Vector3f& qmin, const Vector3f& qmax) const
{
    float worst = 0.0f;
    leaf.maxHeight = -FLT_MAX;
    auto sample = [&](const Vector3f& x)
    {
        const float deviation = normal.Dot(x) - d;
        if (std::fabs(deviation) > std::fabs(worst))
            worst = deviation;
        if (x.y > leaf.maxHeight)
            leaf.maxHeight = x.y;
    };
    const Vector3f* v = vertices.GetArray();
    Vector3f corners[4];
    Corners(qmin, qmax, corners);
    for (int t = 0; t < leaf.triangles.GetQuantity(); ++t)
    {
        const TerrainTriangle& triangle = *leaf.triangles[t];
        const Vector3f p[3] = {v[triangle.i0], v[triangle.i1], v[triangle.i2]};
        for (int k = 0; k < 3; ++k)
        {
            if (InRectangle(p[k], qmin, qmax))
                sample(p[k]);
        }
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f& from = p[k];
            const Vector3f edge = p[(k + 1) % 3] - from;
            // The edge's crossings with the lines x = qmax.x, z = qmax.z,
            // x = qmin.x and z = qmin.z, as parameters along it.
            float low = 0.0f, high = 0.0f;
            bool any = false;
            auto crossing = [&](float line, float start, float extent)
            {
                // An edge that hardly moves along this axis is parallel to the line, and dividing
                // by its extent would give a huge or undefined parameter.
                if (std::fabs(extent) < 0.00001f)
                    return;
                const float s = (line - start) / extent;
                if (!any || s < low)
                    low = s;
                if (!any || s > high)
                    high = s;
                any = true;
            };
            crossing(qmax.x, from.x, edge.x);
            crossing(qmax.z, from.z, edge.z);
            crossing(qmin.x, from.x, edge.x);
            crossing(qmin.z, from.z, edge.z);
            if (!any)
                continue;
            // Strictly between the ends, since the ends are vertices and were dealt with above. An
            // edge from x = -1 to 3 at constant z, against x from 0 to 2, gives 0.25 and 0.75, and
            // both points are sampled.
            if (low > 0.0f && low < 1.0f)
                sample(from + low * edge);
            if (high > 0.0f && high < 1.0f)
                sample(from + high * edge);
        }
        for (const Vector3f& corner : corners)
        {
            // Covers rectangle corners that lie under a triangle, as when one triangle spans the
            // whole rectangle and has no vertex in it.
            if (ContainsXZ(triangle, corner))
                sample(Vector3f(corner.x, HeightOn(triangle, corner), corner.z));
        }
    }
    return worst;
}

// Fills the empty slots and carries the leaf heights upward. After it each inner node has four
// children, so a lookup in a built tree ends at a leaf.
void TerrainQuadtree::Finalize(QuadtreeNode* node)
{
    for (int i = 0; i < 4; ++i)
    {
        QuadtreeHeader* child = node->children[i];
        if (!child)
        {
            // An empty leaf has no height to pass up, so maxHeight of the nodes above stays as it
            // is.
            node->children[i] = AllocLeaf(node);
        }
        else if (!child->isLeaf)
        {
            Finalize(static_cast<QuadtreeNode*>(child));
        }
        else
        {
            const float height = child->maxHeight;
            if (height > node->maxHeight)
                node->maxHeight = height;
            // Each leaf raises all its ancestors itself, so nothing has to be gathered when the
            // recursion returns.
            for (QuadtreeNode* up = node->parent; up; up = up->parent)
            {
                if (height > up->maxHeight)
                    up->maxHeight = height;
            }
        }
    }
}

// Adds to what statistics already holds, so the caller starts with a fresh one. A triangle listed
// in three leaves counts as three references.
void TerrainQuadtree::CollectStatistics(const QuadtreeNode* node, Statistics& statistics) const
{
    for (const QuadtreeHeader* child : node->children)
    {
        if (!child)
            continue;
        if (!child->isLeaf)
        {
            CollectStatistics(static_cast<const QuadtreeNode*>(child), statistics);
            continue;
        }
        const QuadtreeLeaf* leaf = static_cast<const QuadtreeLeaf*>(child);
        ++statistics.leaves;
        statistics.references += static_cast<unsigned>(leaf->triangles.GetQuantity());
        statistics.errorSum += std::fabs(leaf->fitError);
    }
}

// Looks at x and z alone; the point's height plays no part. FindPacked repeats this arithmetic
// lane by lane, and the two must change together or packed and unpacked leaves would disagree.
bool TerrainQuadtree::ContainsXZ(const TerrainTriangle& triangle, const Vector3f& point) const
{
    const Vector3f& v0 = vertices.GetArray()[triangle.i0];
    const float dx = point.x - v0.x;
    const float dz = point.z - v0.z;
    // With v0 at the origin and inverse {0.5, 0, 0, 0.5}, the offset (1, 0.5) gives u = 0.5, w =
    // 0.25: inside. The offset (1.5, 1) gives 0.75 + 0.5 = 1.25: outside.
    const float u = triangle.inverseXZ[0] * dx + triangle.inverseXZ[1] * dz;
    const float w = triangle.inverseXZ[2] * dx + triangle.inverseXZ[3] * dz;
    // Edges count as inside, so a point on an edge shared by two triangles lies in both, and the
    // one earlier in the leaf's list answers.
    return u >= 0.0f && w >= 0.0f && u <= 1.0f && w <= 1.0f && u + w <= 1.0f;
}

// Goes from cheap tests to costly ones: the boxes, a vertex in the rectangle, a corner in the
// triangle, then up to twelve pairs of segments. Touching counts as overlapping.
bool TerrainQuadtree::OverlapsRect(const TerrainTriangle& triangle, const Vector3f& qmin,
                                   const Vector3f& qmax) const
{
    if (triangle.max.x < qmin.x || triangle.min.x > qmax.x || triangle.max.z < qmin.z ||
        triangle.min.z > qmax.z)
        return false;
    const Vector3f* v = vertices.GetArray();
    const Vector3f p[3] = {v[triangle.i0], v[triangle.i1], v[triangle.i2]};
    for (const Vector3f& vertex : p)
    {
        if (InRectangle(vertex, qmin, qmax))
            return true;
    }
    Vector3f corners[4];
    Corners(qmin, qmax, corners);
    for (const Vector3f& corner : corners)
    {
        // Catches a rectangle that lies wholly inside the triangle, where no vertex is in it and
        // no edge crosses it.
        if (ContainsXZ(triangle, corner))
            return true;
    }
    // The bottom and top edges and the two diagonals: for convex shapes an
    // edge crossing the rectangle crosses one of them.
    const Vector3f segments[4][2] = {{corners[0], corners[1]},
                                     {corners[2], corners[3]},
                                     {corners[0], corners[3]},
                                     {corners[1], corners[2]}};
    for (int k = 0; k < 3; ++k)
    {
        for (const auto& segment : segments)
        {
            if (SegmentsCross(p[k], p[(k + 1) % 3], segment[0], segment[1]))
                return true;
        }
    }
    return false;
}

// Takes one turn per level by the point's x and z. A point outside the terrain's bounds is not
// turned away: it ends in a leaf at the border, whose triangles then fail to contain it.
const QuadtreeLeaf* TerrainQuadtree::FindLeaf(const Vector3f& point) const
{
    // Before Build there is no root: no terrain.
    const QuadtreeHeader* entry = root;
    while (entry && !entry->isLeaf)
    {
        const QuadtreeNode* node = static_cast<const QuadtreeNode*>(entry);
        entry = node->children[QuadtreeNode::ChildIndex(node->centre, point)];
    }
    return static_cast<const QuadtreeLeaf*>(entry);
}

namespace
{

// Open below and closed above, as in ChildIndex, where a point on a centre line belongs to the
// lower half. With centre.x = 8, x = 8 is in the range that ends there and not in the one that
// starts there. A null leaf never matches.
bool InRange(const TerrainQuadtree::LeafRange::Leaf& range, const Vector3f& point)
{
    return range.leaf && point.x > range.lowX && point.x <= range.highX && point.z > range.lowZ &&
           point.z <= range.highZ;
}

} // namespace

[[gnu::always_inline]] inline const QuadtreeLeaf* TerrainQuadtree::FindLeaf(const Vector3f& point,
                                                                            LeafRange& near) const
{
    // Mostly the leaf of the last point: its test in line, the rest not.
    if (near.tree == serial && InRange(near.leaves[0], point))
        return near.leaves[0].leaf;
    return FindOtherLeaf(point, near);
}

// Looks through the other kept ranges, then walks down from the root. The most recently used range
// is kept in front, where the inline FindLeaf tests it; ranges noted for another serial are wiped
// first.
const QuadtreeLeaf* TerrainQuadtree::FindOtherLeaf(const Vector3f& point, LeafRange& near) const
{
    if (near.tree == serial)
    {
        // Starts at 1 because FindLeaf has already tried range 0.
        for (int i = 1; i < LeafRange::Kept; ++i)
        {
            if (InRange(near.leaves[i], point))
            {
                // To the front; the ones before it move one place back.
                const LeafRange::Leaf found = near.leaves[i];
                // With the match at i = 2, A B C becomes C A B. The copy above is needed, as this
                // shift overwrites the matched place.
                std::copy_backward(near.leaves, near.leaves + i, near.leaves + i + 1);
                near.leaves[0] = found;
                return found.leaf;
            }
        }
    }
    else
    {
        near = LeafRange();
        near.tree = serial;
    }
    // Each turn bounds the points that take it: above a centre line to one
    // side, on or below it to the other.
    float lowX = -FLT_MAX;
    // Sides that no turn bounds stay at the float limits, so a border leaf's range reaches beyond
    // the terrain, just as the walk itself does.
    float highX = FLT_MAX;
    float lowZ = -FLT_MAX;
    float highZ = FLT_MAX;
    const QuadtreeHeader* entry = root;
    while (entry && !entry->isLeaf)
    {
        const QuadtreeNode* node = static_cast<const QuadtreeNode*>(entry);
        const Vector3f& centre = node->centre;
        if (point.x > centre.x)
            lowX = centre.x > lowX ? centre.x : lowX;
        else
            highX = centre.x < highX ? centre.x : highX;
        if (point.z > centre.z)
            lowZ = centre.z > lowZ ? centre.z : lowZ;
        else
            highZ = centre.z < highZ ? centre.z : highZ;
        entry = node->children[QuadtreeNode::ChildIndex(centre, point)];
    }
    // Makes room in front; the range unused for longest, the last, drops out.
    std::copy_backward(near.leaves, near.leaves + LeafRange::Kept - 1, near.leaves + LeafRange::Kept);
    near.leaves[0] = LeafRange::Leaf{static_cast<const QuadtreeLeaf*>(entry), lowX, highX, lowZ, highZ};
    return near.leaves[0].leaf;
}

// Returns the lane and sets group, or returns -1 and leaves group alone. The leaf must have been
// packed: packedFirst at -1 would point before the first group.
[[gnu::always_inline]] inline int TerrainQuadtree::FindPacked(const QuadtreeLeaf& leaf, const Vector3f& point,
                                                              const PackedGroup*& group) const
{
    // ContainsXZ over the packed copies, four triangles at once: each lane
    // works the scalar arithmetic, and the first lane that passes is the
    // first triangle that contains the point.
    using Lanes = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    const Lanes px{point.x, point.x, point.x, point.x};
    const Lanes pz{point.z, point.z, point.z, point.z};
    const Lanes zero{0.0f, 0.0f, 0.0f, 0.0f};
    const Lanes one{1.0f, 1.0f, 1.0f, 1.0f};
    const PackedGroup* at = packed.data() + leaf.packedFirst;
    // The same rounding up as in Pack: 5 triangles end two groups on. An empty leaf has at == end
    // and falls through to -1.
    const PackedGroup* end = at + (leaf.triangles.GetQuantity() + 3) / 4;
    for (; at != end; ++at)
    {
        Lanes x0;
        Lanes z0;
        Lanes inverse[4];
        // Copies bytes rather than casting the arrays to vectors, so no rule on alignment or
        // aliasing has to hold for PackedGroup.
        std::memcpy(&x0, at->x0, sizeof x0);
        std::memcpy(&z0, at->z0, sizeof z0);
        std::memcpy(inverse, at->inverseXZ, sizeof inverse);
        const Lanes dx = px - x0;
        const Lanes dz = pz - z0;
        const Lanes u = inverse[0] * dx + inverse[1] * dz;
        const Lanes w = inverse[2] * dx + inverse[3] * dz;
        // & works on all lanes, with no early way out. Each comparison is false for NaN, which is
        // what keeps the filler lanes out.
        const Ints inside = (u >= zero) & (w >= zero) & (u <= one) & (w <= one) & (u + w <= one);
        const int lanes = LaneMask(inside);
        if (lanes != 0)
        {
            group = at;
            // The lowest set bit is the first lane: lanes 1 and 3 passing give the mask 10 and the
            // answer 1. The count is undefined for 0, hence the test before it.
            return __builtin_ctz(static_cast<unsigned>(lanes));
        }
    }
    return -1;
}

// The first triangle in list order that contains the point, or null. Both paths search in that
// order, so they agree; the loop serves leaves not packed yet.
const TerrainTriangle* TerrainQuadtree::FindTriangle(const QuadtreeLeaf& leaf, const Vector3f& point) const
{
    if (leaf.packedFirst >= 0)
    {
        const PackedGroup* group = nullptr;
        const int lane = FindPacked(leaf, point, group);
        return lane < 0 ? nullptr : group->triangle[lane];
    }
    TerrainTriangle* const* list = leaf.triangles.GetArray();
    const int n = leaf.triangles.GetQuantity();
    for (int t = 0; t < n; ++t)
    {
        if (ContainsXZ(*list[t], point))
            return list[t];
    }
    return nullptr;
}

float TerrainQuadtree::HeightOn(const TerrainTriangle& triangle, const Vector3f& point) const
{
    return PlaneHeight(triangle.normal, vertices.GetArray()[triangle.i0], point);
}

// Finds the same triangle as FindTriangle but gives its normal, first vertex and id by value. When
// no triangle lies under the point, face is left unwritten.
[[gnu::always_inline]] inline bool TerrainQuadtree::FaceUnder(const QuadtreeLeaf& leaf, const Vector3f& point,
                                                              Face& face) const
{
    if (leaf.packedFirst >= 0)
    {
        // From the packed copies, next to the inside test, rather than from
        // the triangle and its vertex.
        const PackedGroup* group = nullptr;
        const int lane = FindPacked(leaf, point, group);
        if (lane < 0)
            return false;
        face.normal = Vector3f(group->normal[0][lane], group->normal[1][lane], group->normal[2][lane]);
        face.v0 = Vector3f(group->x0[lane], group->y0[lane], group->z0[lane]);
        face.id = group->id[lane];
        return true;
    }
    const TerrainTriangle* triangle = FindTriangle(leaf, point);
    if (!triangle)
        return false;
    face.normal = triangle->normal;
    face.v0 = vertices.GetArray()[triangle->i0];
    face.id = triangle->id;
    return true;
}

// Walks from the root on every call. The version with a LeafRange gives the same answer and suits
// runs of nearby points.
float TerrainQuadtree::HeightAt(const Vector3f& point, Vector3f& normal, int& id, bool exact) const
{
    return HeightIn(FindLeaf(point), point, normal, id, exact);
}

float TerrainQuadtree::HeightAt(const Vector3f& point, Vector3f& normal, int& id, bool exact,
                                LeafRange& near) const
{
    return HeightIn(FindLeaf(point, near), point, normal, id, exact);
}

// With exact set the height comes from the triangle under the point, otherwise from the leaf's
// plane without any search. Where there is no leaf or no triangle it returns 0 and leaves normal
// and id as they were, so 0 alone does not tell ground at height 0 from no ground; HeightAndNormal
// does.
float TerrainQuadtree::HeightIn(const QuadtreeLeaf* leaf, const Vector3f& point, Vector3f& normal, int& id,
                                bool exact) const
{
    if (!leaf)
        return 0.0f;
    if (exact)
    {
        Face face;
        if (!FaceUnder(*leaf, point, face))
            return 0.0f;
        normal = face.normal;
        id = face.id;
        return PlaneHeight(face.normal, face.v0, point);
    }
    normal = leaf->normal;
    id = leaf->id;
    // The same formula as PlaneHeight, with d in place of n . v0. For normal (0, 1, 0), d = 3 and
    // point.y = 10 it is 10 + (3 - 10) / 1 = 3.
    return point.y + (leaf->d - leaf->normal.Dot(point)) / leaf->normal.y;
}

bool TerrainQuadtree::HeightAndNormal(GroundHit& out, const Vector3f& origin, const Vector3f&, float,
                                      int) const
{
    // Answered from whether a triangle lies under the point, so that ground
    // at height 0 is ground. The askers (shadow grids, particles, plants)
    // come with runs of nearby points: each thread keeps the leaf ranges of
    // its last points, for the tree it asked (by serial number, which no
    // later tree takes over, so a tree made where a freed one lay never
    // finds the freed one's leaf).
    thread_local LeafRange near;
    const QuadtreeLeaf* leaf = FindLeaf(origin, near);
    const TerrainTriangle* triangle = leaf ? FindTriangle(*leaf, origin) : nullptr;
    // out is untouched when there is no ground.
    if (!triangle)
        return false;
    out.point = Vector3f(origin.x, HeightOn(*triangle, origin), origin.z);
    out.normal = triangle->normal;
    out.surface = triangle->id;
    return true;
}

// Starts with an empty range, so each call walks the tree; the version with near is for series of
// points.
bool TerrainQuadtree::ContactAt(const Vector3f& point, SurfaceContact& out) const
{
    LeafRange near;
    return ContactAt(point, out, near);
}

bool TerrainQuadtree::ContactAt(const Vector3f& point, SurfaceContact& out, LeafRange& near) const
{
    return ContactIn(FindLeaf(point, near), point, out);
}

// Answers as ContactAt does, but first tries to rule a contact out without looking at a triangle.
// out may be left unwritten when this returns false.
bool TerrainQuadtree::SearchPenetration(const Vector3f& point, SurfaceContact& out, LeafRange& near) const
{
    const QuadtreeLeaf* leaf = FindLeaf(point, near);
    // Strictly above, so a clearAbove of infinity never skips the search. For a flat leaf at
    // height 3 clearAbove is a little over 0: a point at 3.5 has offset 0.5 and is done here, one
    // at 2.5 has -0.5 and is searched.
    if (leaf && leaf->normal.Dot(point) - leaf->d > leaf->clearAbove)
        return false;
    return ContactIn(leaf, point, out);
}

// Fills out whenever a triangle lies under the point, even if the point is above it; hit and the
// return value tell the two apart. Without a triangle, out stays as it was.
[[gnu::always_inline]] inline bool TerrainQuadtree::ContactIn(const QuadtreeLeaf* leaf, const Vector3f& point,
                                                              SurfaceContact& out) const
{
    Face face;
    if (!leaf || !FaceUnder(*leaf, point, face))
        return false;
    out.id = face.id;
    out.normal = face.normal;
    // Measured along the normal, not straight down, and positive below the surface: a flat face at
    // 3 and a point at 2.5 give 0.5. Exactly on the surface the depth is 0 and there is no hit.
    // Clearance bounds the rounding of this very expression, so the two must change together.
    out.depth = face.normal.Dot(face.v0 - point);
    out.hit = out.depth > 0.0f;
    out.point = point;
    return out.hit;
}

// Walks as FindLeaf does and narrows the box at each turn, replacing one x side and one z side by
// the node's centre. For a point outside the terrain the box is that of the border leaf and does
// not contain the point.
const QuadtreeLeaf* TerrainQuadtree::FindLeafBounds(const Vector3f& point, Vector3f& low,
                                                    Vector3f& high) const
{
    low = min;
    high = max;
    const QuadtreeHeader* entry = root;
    while (entry && !entry->isLeaf)
    {
        const QuadtreeNode* node = static_cast<const QuadtreeNode*>(entry);
        if (point.x > node->centre.x)
            low.x = node->centre.x;
        else
            high.x = node->centre.x;
        if (point.z > node->centre.z)
            low.z = node->centre.z;
        else
            high.z = node->centre.z;
        entry = node->children[QuadtreeNode::ChildIndex(node->centre, point)];
    }
    if (!entry)
        return nullptr;
    Vector3f normal;
    int id = 0;
    // Both y values become the height of the leaf's plane at the middle of its rectangle, so the
    // box is flat. The middle lies in the same leaf, and its own y cancels out in the height.
    const float height = HeightAt(Middle(low, high), normal, id, false);
    low.y = height;
    high.y = height;
    return static_cast<const QuadtreeLeaf*>(entry);
}

// Takes a node from the pool. Nodes are not given back, so each one comes fresh from its block
// with null children, and only centre and parent need setting.
QuadtreeNode* TerrainQuadtree::AllocNode(const Vector3f& centre, QuadtreeNode* parent)
{
    if (freeNodes.GetQuantity() == 0)
    {
        // The blocks stay where they are until the destructor, so pointers to nodes remain good
        // while the pool grows.
        QuadtreeNode* block = new QuadtreeNode[BlockSize];
        nodeBlocks.Append(block);
        for (int i = 0; i < BlockSize; ++i)
            freeNodes.Append(&block[i]);
    }
    const int last = freeNodes.GetQuantity() - 1;
    QuadtreeNode* node = freeNodes[last];
    freeNodes.SetQuantity(last);
    node->centre = centre;
    node->parent = parent;
    return node;
}

// The leaf is either new or was emptied by FreeLeaf, so apart from the parent it needs no setting
// up.
QuadtreeLeaf* TerrainQuadtree::AllocLeaf(QuadtreeNode* parent)
{
    if (freeLeaves.GetQuantity() == 0)
    {
        QuadtreeLeaf* block = new QuadtreeLeaf[BlockSize];
        leafBlocks.Append(block);
        for (int i = 0; i < BlockSize; ++i)
            freeLeaves.Append(&block[i]);
    }
    const int last = freeLeaves.GetQuantity() - 1;
    QuadtreeLeaf* leaf = freeLeaves[last];
    freeLeaves.SetQuantity(last);
    leaf->parent = parent;
    return leaf;
}

// Back to the pool, not to the heap, since the leaf is part of a block. The slot that held it must
// already point elsewhere, as Split makes sure.
void TerrainQuadtree::FreeLeaf(QuadtreeLeaf* leaf)
{
    leaf->Reset();
    freeLeaves.Append(leaf);
}

} // namespace Fm3
