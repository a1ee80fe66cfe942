/*
 * Answers containment, bounds, mesh and contact queries for a box in its own coordinates. Contains
 * and ContainsMask test the full box whichever faces are on; only ComputeSurfaceContact looks at
 * the face switches. Points must already be in the box's frame, and contact normals come back in
 * it; ComputeBounds alone applies a position and rotation.
 */
#include "game/physics/collision/BoxShape.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Fm3
{

// The half extents must not be zero, because their inverses are stored. Those inverses, the radius
// and the inertia are worked out only here, so changing a, b or c later leaves them stale.
BoxShape::BoxShape(float halfX, float halfY, float halfZ)
    : faces{true, true, true, true, true, true}, a(halfX), b(halfY), c(halfZ), inverseA(1.0f / halfX),
      inverseB(1.0f / halfY), inverseC(1.0f / halfZ)
{
    // The radius reaches the corners: half extents 1, 2, 2 give 3.
    boundingRadius = std::sqrt(a * a + b * b + c * c);
    // The factor is the float nearest to 1/3, multiplied (not a division by 3).
    const float third = 0.33333334f;
    unitInertia = Matrix3f((b * b + c * c) * third, 0.0f, 0.0f, 0.0f, (a * a + c * c) * third, 0.0f, 0.0f,
                           0.0f, (a * a + b * b) * third);
}

BoxShape::~BoxShape() = default;

bool BoxShape::Contains(const Vector3f& point) const
{
    return std::fabs(point.x) < a && std::fabs(point.y) < b && std::fabs(point.z) < c;
}

// Sets bit i when point i is strictly inside. Points past the 64th are ignored, as the mask has no
// bits for them.
std::uint64_t BoxShape::ContainsMask(const Vector3f* points, int count) const
{
    // Four points at a time, one a lane, each lane working Contains (the
    // magnitude by clearing the sign bit, as fabs does).
    using Lanes = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    if (count > 64)
        count = 64;
    const Ints magnitude{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    const Lanes halfX{a, a, a, a};
    const Lanes halfY{b, b, b, b};
    const Lanes halfZ{c, c, c, c};
    std::uint64_t mask = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Vector3f* p = points + i;
        const Lanes x = reinterpret_cast<Lanes>(
            reinterpret_cast<Ints>(Lanes{p[0].x, p[1].x, p[2].x, p[3].x}) & magnitude);
        const Lanes y = reinterpret_cast<Lanes>(
            reinterpret_cast<Ints>(Lanes{p[0].y, p[1].y, p[2].y, p[3].y}) & magnitude);
        const Lanes z = reinterpret_cast<Lanes>(
            reinterpret_cast<Ints>(Lanes{p[0].z, p[1].z, p[2].z, p[3].z}) & magnitude);
        const Ints in = (x < halfX) & (y < halfY) & (z < halfZ);
        // A lane that passes is all ones and one that fails is 0, so each AND keeps that lane's
        // own bit. Lanes 0 and 2 inside give 5, which becomes 80 for the group starting at i = 4.
        const std::uint64_t bits = (in[0] & 1) | (in[1] & 2) | (in[2] & 4) | (in[3] & 8);
        mask |= bits << i;
    }
    for (; i < count; ++i)
    {
        // Handles the last one to three points. The qualified call skips virtual dispatch, so
        // these points get the same test as the lanes even in a subclass.
        if (BoxShape::Contains(points[i]))
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

void BoxShape::BuildMesh(Array<Vector3f>& meshVertices, Array<int>& meshEdges) const
{
    // The arrays may already hold another shape's mesh, so the edge indices are offset by the
    // vertices present.
    const int first = meshVertices.GetQuantity();
    for (int i = 0; i < 8; ++i)
        meshVertices.Append(Vector3f((i & 1) ? a : -a, (i & 2) ? b : -b, (i & 4) ? c : -c));
    for (int j = 0; j < 7; ++j)
    {
        for (int k = j + 1; k < 8; ++k)
        {
            if ((j ^ k) == 7)
                continue;
            meshEdges.Append(first + j);
            meshEdges.Append(first + k);
        }
    }
}

void BoxShape::ComputeBounds(const Vector3f& centre, const Matrix3f& rotation, float box[6]) const
{
    const float middle[3] = {centre.x, centre.y, centre.z};
    for (int i = 0; i < 3; ++i)
    {
        // A box reaches furthest along a world axis at the corner where all three terms add up,
        // hence the magnitudes. With a = b = 1 turned 45 degrees about z, the x extent is about
        // 1.414.
        const float extent =
            std::fabs(rotation(i, 0)) * a + std::fabs(rotation(i, 1)) * b + std::fabs(rotation(i, 2)) * c;
        // The lower corner fills entries 0 to 2 and the upper corner 3 to 5.
        box[i] = middle[i] - extent;
        box[i + 3] = middle[i] + extent;
    }
}

bool BoxShape::ComputeSurfaceContact(const Vector3f& point, SurfaceContact& out) const
{
    // Distances to the face planes in the order of Face, positive on the inner side. With a = 1, x
    // = 0.8 lies 0.2 below +x and 1.8 from -x.
    const float depths[6] = {a - point.x, b - point.y, c - point.z, a + point.x, b + point.y, c + point.z};
    static const Vector3f normals[6] = {Vector3f(1.0f, 0.0f, 0.0f),  Vector3f(0.0f, 1.0f, 0.0f),
                                        Vector3f(0.0f, 0.0f, 1.0f),  Vector3f(-1.0f, 0.0f, 0.0f),
                                        Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)};
    float depth = FLT_MAX;
    Vector3f normal(0.0f, 1.0f, 0.0f);
    for (int face = 0; face < 6; ++face)
    {
        if (faces[face] && depths[face] < depth)
        {
            depth = depths[face];
            normal = normals[face];
        }
    }
    out.normal = normal;
    out.depth = depth;
    out.point = point;
    out.id = 0;
    // A point beyond an enabled face has a negative depth there and is no hit. Switched-off faces
    // are not consulted, so a point past one of them can still hit.
    out.hit = depth > 0.0f;
    return out.hit;
}

} // namespace Fm3
