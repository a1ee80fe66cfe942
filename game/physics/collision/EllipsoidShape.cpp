#include "game/physics/collision/EllipsoidShape.h"

#include <cmath>
#include <cstdint>

namespace Fm3
{

namespace
{

Vector3f Scaled(const Vector3f& v, float x, float y, float z)
{
    return Vector3f(v.x * x, v.y * y, v.z * z);
}

Vector3f Divided(const Vector3f& v, float x, float y, float z)
{
    return Vector3f(v.x / x, v.y / y, v.z / z);
}

const Vector3f Axes[3] = {Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z};

} // namespace

EllipsoidShape::EllipsoidShape(float radiusX, float radiusY, float radiusZ)
    : a(radiusX), b(radiusY), c(radiusZ), inverseA(1.0f / radiusX), inverseB(1.0f / radiusY),
      inverseC(1.0f / radiusZ), bands(5), meridians(4)
{
    boundingRadius = std::sqrt(a * a + b * b + c * c);
    // The single-precision 0.2 (the double 0.20000000298023224).
    const float fifth = 0.2f;
    unitInertia = Matrix3f((b * b + c * c) * fifth, 0.0f, 0.0f, 0.0f, (a * a + c * c) * fifth, 0.0f, 0.0f,
                           0.0f, (a * a + b * b) * fifth);
}

EllipsoidShape::~EllipsoidShape() = default;

bool EllipsoidShape::Contains(const Vector3f& point) const
{
    const float x = point.x * inverseA;
    const float y = point.y * inverseB;
    const float z = point.z * inverseC;
    return x * x + y * y + z * z < 1.0f;
}

std::uint64_t EllipsoidShape::ContainsMask(const Vector3f* points, int count) const
{
    // Four points at a time, one a lane, each lane working Contains.
    using Lanes = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    if (count > 64)
        count = 64;
    const Lanes scaleX{inverseA, inverseA, inverseA, inverseA};
    const Lanes scaleY{inverseB, inverseB, inverseB, inverseB};
    const Lanes scaleZ{inverseC, inverseC, inverseC, inverseC};
    const Lanes one{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint64_t mask = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Vector3f* p = points + i;
        const Lanes x = Lanes{p[0].x, p[1].x, p[2].x, p[3].x} * scaleX;
        const Lanes y = Lanes{p[0].y, p[1].y, p[2].y, p[3].y} * scaleY;
        const Lanes z = Lanes{p[0].z, p[1].z, p[2].z, p[3].z} * scaleZ;
        const Ints in = x * x + y * y + z * z < one;
        const std::uint64_t bits = (in[0] & 1) | (in[1] & 2) | (in[2] & 4) | (in[3] & 8);
        mask |= bits << i;
    }
    for (; i < count; ++i)
    {
        if (EllipsoidShape::Contains(points[i]))
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

bool EllipsoidShape::ClearOf(const CollisionShape& moving, const Matrix3f& toOther,
                             const Vector3f& offset) const
{
    // Seen through the inverse radii that Contains takes. In double, so
    // that the test's own rounding is negligible; the margin is that of the
    // box test of the collision pass (a millimetre and more), in the ball's
    // units at the smallest radius, and more than the rounding of Contains.
    const float* hm = moving.halfExtents;
    const float* ho = halfExtents;
    const double margin =
        0.001 +
        0.0001 * (std::fabs(static_cast<double>(offset.x)) + std::fabs(static_cast<double>(offset.y)) +
                  std::fabs(static_cast<double>(offset.z)) + hm[0] + hm[1] + hm[2] + ho[0] + ho[1] + ho[2]);
    const double inverse[3] = {inverseA, inverseB, inverseC};
    const double largest = std::fmax(std::fmax(inverse[0], inverse[1]), inverse[2]);
    if (!(inverse[0] > 0.0 && inverse[1] > 0.0 && inverse[2] > 0.0 && largest < HUGE_VAL))
        return false;
    const double widened = 1.0 + margin * largest + 1e-5;
    const double o[3] = {offset.x, offset.y, offset.z};
    // The centre and the half edges of the parallelepiped.
    double centre[3];
    double edge[3][3];
    for (int i = 0; i < 3; ++i)
    {
        centre[i] = o[i] * inverse[i];
        for (int k = 0; k < 3; ++k)
            edge[k][i] = static_cast<double>(hm[k]) * toOther(i, k) * inverse[i];
    }
    auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    // Parted along axis: the centre's distance beyond the parallelepiped's
    // reach by more than the widened ball's. Not a number never parts.
    auto parted = [&](const double axis[3])
    {
        const double length = std::sqrt(dot(axis, axis));
        const double reach =
            std::fabs(dot(axis, edge[0])) + std::fabs(dot(axis, edge[1])) + std::fabs(dot(axis, edge[2]));
        return length > 0.0 && std::fabs(dot(axis, centre)) - reach > widened * length;
    };
    for (int k = 0; k < 3; ++k)
    {
        const double* u = edge[(k + 1) % 3];
        const double* v = edge[(k + 2) % 3];
        const double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                  u[0] * v[1] - u[1] * v[0]};
        if (parted(normal))
            return true;
    }
    return parted(centre);
}

void EllipsoidShape::BuildMesh(Array<Vector3f>& meshVertices, Array<int>& meshEdges) const
{
    // Single precision throughout: pi as the float 4 atan(1), and sines and
    // cosines of float angles.
    const float pi = 4.0f * std::atan(1.0f);
    const int first = meshVertices.GetQuantity();
    const int rings = bands - 1;
    for (int i = 1; i <= rings; ++i)
    {
        const float theta = pi * static_cast<float>(i) / static_cast<float>(bands);
        for (int j = 0; j < meridians; ++j)
        {
            const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(meridians);
            meshVertices.Append(Vector3f(std::cos(phi) * std::sin(theta) * a, -std::cos(theta) * b,
                                         std::sin(phi) * std::sin(theta) * c));
        }
    }
    meshVertices.Append(Vector3f(0.0f, -b, 0.0f));
    meshVertices.Append(Vector3f(0.0f, b, 0.0f));
    const int bottomPole = first + rings * meridians;
    const int topPole = bottomPole + 1;
    const int around = meridians;
    auto v = [first, around](int i, int j) { return first + (i - 1) * around + j; };
    auto edge = [&meshEdges](int p, int q)
    {
        meshEdges.Append(p);
        meshEdges.Append(q);
    };
    for (int i = 1; i < rings; ++i)
    {
        for (int j = 0; j < meridians; ++j)
        {
            edge(v(i, j), v(i + 1, j));
            edge(v(i, j), v(i, (j + 1) % meridians));
        }
    }
    for (int j = 0; j < meridians; ++j)
    {
        edge(v(rings, j), v(rings, (j + 1) % meridians));
        edge(v(rings, j), topPole);
        edge(v(1, j), bottomPole);
    }
}

void EllipsoidShape::ComputeBounds(const Vector3f& centre, const Matrix3f& rotation, float box[6]) const
{
    const float middle[3] = {centre.x, centre.y, centre.z};
    for (int i = 0; i < 3; ++i)
    {
        const float extent =
            std::fabs(rotation(i, 0)) * a + std::fabs(rotation(i, 1)) * b + std::fabs(rotation(i, 2)) * c;
        box[i] = middle[i] - extent;
        box[i + 3] = middle[i] + extent;
    }
}

Vector3f EllipsoidShape::SurfaceNormal(const Vector3f& point) const
{
    Vector3f u = Divided(point, a, b, c);
    // The centre has no direction: it is taken as lying under the top.
    if (u.Normalize() == 0.0f)
        u = Vector3f::UNIT_Y;
    // The auxiliary axis is the first that is not (nearly) perpendicular to
    // u. For u along that very axis the cross product vanishes; then the
    // next axis in the order X, Y, Z (wrapping) whose cross product does not
    // vanish serves. Everywhere else the first choice stands, so the lookup
    // grids the replayed physics reads do not depend on this fallback.
    int axis = 0;
    while (axis < 2 && !(std::fabs(u.Dot(Axes[axis])) > 0.1f))
        ++axis;
    Vector3f t1 = u.Cross(Axes[axis]);
    for (int step = 1; t1.Normalize() == 0.0f && step < 3; ++step)
        t1 = u.Cross(Axes[(axis + step) % 3]);
    Vector3f t2 = u.Cross(t1);
    t2.Normalize();
    t1 = Scaled(t1, a, b, c);
    t2 = Scaled(t2, a, b, c);
    Vector3f normal = t1.Cross(t2);
    normal.Normalize();
    return normal;
}

bool EllipsoidShape::RayHit(const Vector3f& direction, const Vector3f& point, Vector3f& surface) const
{
    const Vector3f d = Divided(direction, a, b, c);
    const Vector3f e = Divided(point, a, b, c);
    const float qa = d.Dot(d);
    const float qb = 2.0f * d.Dot(e);
    const float qc = e.Dot(e) - 1.0f;
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (discriminant < 0.0f)
        return false;
    const float t = (std::sqrt(discriminant) - qb) / (2.0f * qa);
    surface = Scaled(e + t * d, a, b, c);
    return true;
}

int EllipsoidShape::SearchSurface(const Vector3f& point, Vector3f& normal, Vector3f& surface) const
{
    normal = SurfaceNormal(point);
    // Where the very first cast misses (a grid cell far outside the
    // ellipsoid), the surface point stays the query point.
    surface = point;
    for (int round = 1; round <= 7; ++round)
    {
        RayHit(normal, point, surface);
        const Vector3f next = SurfaceNormal(surface);
        const float change = (normal - next).SquaredLength();
        if (static_cast<double>(change) < 1e-5)
            return round;
        normal = next;
    }
    return 7;
}

bool EllipsoidShape::ComputeSurfaceContact(const Vector3f& point, SurfaceContact& out) const
{
    Vector3f normal, surface;
    SearchSurface(point, normal, surface);
    const float depth = normal.Dot(surface - point);
    out.normal = normal;
    out.point = point;
    out.depth = depth;
    out.id = 0;
    out.hit = depth > 0.0f;
    return out.hit;
}

} // namespace Fm3
