/*
 * Finds a mesh's plane from the cross product of two edges of its first world triangle; the other
 * triangles are not looked at.
 */
#include "engine/renderers/common/MeshPlane.h"

#include "engine/scene/geometry/TriMesh.h"

#include <cmath>

namespace Fm3
{

namespace
{

float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

bool PlaneOfMesh(const TriMesh* mesh, Vector3f& normal, float& constant)
{
    if (!mesh || mesh->GetTriangleQuantity() <= 0)
        return false;
    Vector3f t[3];
    mesh->GetWorldTriangle(0, t);
    const Vector3f e1(t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z);
    const Vector3f e2(t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z);
    const Vector3f cross(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float length = std::sqrt(Dot(cross, cross));
    // Written as a negation so that a NaN length fails too. The outputs are still untouched at
    // this point.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    // For (0,0,2), (1,0,2), (0,1,2) the normal is (0,0,1) and the constant 2.
    normal = Vector3f(cross.x / length, cross.y / length, cross.z / length);
    constant = Dot(normal, t[0]);
    return true;
}

} // namespace Fm3
