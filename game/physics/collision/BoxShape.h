#pragma once

#include "game/physics/collision/CollisionShape.h"

namespace Fm3
{

// A box centred on its body's origin, given by its half extents. Any of its
// six faces can be switched off: a point inside then answers from the
// nearest face still on (the rig lets skis and boards push only up, say).
class BoxShape : public CollisionShape
{
public:
    enum Face
    {
        PositiveX = 0,
        PositiveY = 1,
        PositiveZ = 2,
        NegativeX = 3,
        NegativeY = 4,
        NegativeZ = 5,
    };

    // Half extents; every face on. Unit inertia diag((b^2 + c^2), (a^2 +
    // c^2), (a^2 + b^2)) times the float 0.33333334.
    BoxShape(float a, float b, float c);
    ~BoxShape() override;

    // Strictly inside: a point on a face is outside.
    bool Contains(const Vector3f& point) const override;
    std::uint64_t ContainsMask(const Vector3f* points, int count) const override;
    // The 8 corners, corner i taking +a, +b, +c where bits 0, 1, 2 of i are
    // set; then every pair (j, k), j < k, of corners that are not opposite
    // (j XOR k != 7), in order: the 12 edges and the 12 face diagonals.
    void BuildMesh(Array<Vector3f>& meshVertices, Array<int>& meshEdges) const override;
    void ComputeBounds(const Vector3f& centre, const Matrix3f& rotation, float box[6]) const override;
    // The enabled face nearest below the point, tried in the order +x, +y,
    // +z, -x, -y, -z and replaced only by a strictly smaller depth. With
    // every face off: depth FLT_MAX along +y.
    bool ComputeSurfaceContact(const Vector3f& point, SurfaceContact& out) const override;

    // In the order of Face.
    bool faces[6];
    float a;
    float b;
    float c;
    float inverseA;
    float inverseB;
    float inverseC;
};

} // namespace Fm3
