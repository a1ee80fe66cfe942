#pragma once

#include "game/physics/collision/CollisionShape.h"

namespace Fm3
{

// An ellipsoid centred on its body's origin, given by its radii along the
// body's axes. Its probe mesh is a coarse globe: 4 latitude bands of 4
// meridian points and the two poles.
class EllipsoidShape : public CollisionShape
{
public:
    // Radii; unit inertia diag((b^2 + c^2), (a^2 + c^2), (a^2 + b^2)) times
    // the float 0.2.
    EllipsoidShape(float a, float b, float c);
    ~EllipsoidShape() override;

    // (x/a)^2 + (y/b)^2 + (z/c)^2 < 1, with the inverse radii.
    bool Contains(const Vector3f& point) const override;
    std::uint64_t ContainsMask(const Vector3f* points, int count) const override;
    // The points where the 4 latitude circles between the 5 bands meet the
    // 4 meridians, circle-major from the bottom, then the poles (0, -b, 0)
    // and (0, b, 0): 18 points. 36 edges: up the meridians and around the
    // circles, then around the top circle with its spokes to the top pole
    // and the spokes of the bottom circle to the bottom pole.
    void BuildMesh(Array<Vector3f>& meshVertices, Array<int>& meshEdges) const override;
    void ComputeBounds(const Vector3f& centre, const Matrix3f& rotation, float box[6]) const override;
    // Searches the surface point whose normal passes through the point: at
    // most 7 rounds of casting along the current normal and taking the
    // normal where the cast lands. Depth is measured along the last normal.
    bool ComputeSurfaceContact(const Vector3f& point, SurfaceContact& out) const override;
    // Seen through the inverse radii (as Contains sees a point) the
    // ellipsoid is the unit ball and the box that holds the moving shape's
    // probes (its halfExtents) a parallelepiped: clear when a face normal of
    // that parallelepiped, or the line between the centres, parts the two.
    bool ClearOf(const CollisionShape& moving, const Matrix3f& toOther,
                 const Vector3f& offset) const override;

    // The unit normal of the ellipsoid at the surface point in the direction
    // of point (seen through the radii) from the centre. The centre itself
    // answers (0, 1, 0).
    Vector3f SurfaceNormal(const Vector3f& point) const;
    // Where the line point + t * direction (t >= 0 root) meets the surface;
    // false, surface untouched, when it misses.
    bool RayHit(const Vector3f& direction, const Vector3f& point, Vector3f& surface) const;
    // The search of ComputeSurfaceContact: the normal and surface point it
    // ends with; answers the rounds made (1 to 7).
    int SearchSurface(const Vector3f& point, Vector3f& normal, Vector3f& surface) const;

    float a;
    float b;
    float c;
    float inverseA;
    float inverseB;
    float inverseC;
    int bands;
    int meridians;
};

} // namespace Fm3
