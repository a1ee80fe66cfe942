/*
 * Decides whether two oriented boxes meet, at rest or moving at constant velocities, by looking
 * for an axis on which their projections stay apart. Both tests build the table of axis dot
 * products first, try the three face axes of each box, and go on to the nine edge cross products
 * unless two axes are nearly parallel. The moving test also carries a time window from axis to
 * axis: each axis can only raise its start or lower its end, and the boxes miss each other once
 * the window is empty or starts after tmax.
 */
#include "engine/foundation/geometry/BoxBoxQuery.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

namespace
{

// Above this two axes count as parallel and their cross product is no axis.
constexpr float ParallelCutoff = 0.999999f;

// Projections shared by the static and the moving test.
struct AxisProducts
{
    AxisProducts(const OrientedBox& box0, const OrientedBox& box1)
    {
        parallel = false;
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                c[i][j] = box0.axis[i].Dot(box1.axis[j]);
                absC[i][j] = std::fabs(c[i][j]);
                // One such pair is enough to skip all nine edge axes. The cutoff is the cosine of
                // about 0.08 degrees; nearer than that the cross product almost vanishes and
                // rounding could report a gap that is not there.
                if (absC[i][j] > ParallelCutoff)
                    parallel = true;
            }
        }
    }

    // Radius of box 1 projected on A_i, of box 0 on B_j.
    float RadiusOnA(const OrientedBox& box1, int i) const
    {
        return box1.extent[0] * absC[i][0] + box1.extent[1] * absC[i][1] + box1.extent[2] * absC[i][2];
    }
    float RadiusOnB(const OrientedBox& box0, int j) const
    {
        return box0.extent[0] * absC[0][j] + box0.extent[1] * absC[1][j] + box0.extent[2] * absC[2][j];
    }

    float c[3][3];
    float absC[3][3];
    bool parallel;
};

// The cyclic successors of an axis index.
int Next1(int i)
{
    return i == 2 ? 0 : i + 1;
}

// Next1 and Next2 give the two other axes in cyclic order: 1 gives 2 and 0.
int Next2(int i)
{
    return i == 0 ? 2 : i - 1;
}

} // namespace

// Only references are kept and each test computes its products anew, so a box changed between two
// calls is tested with its new values.
BoxBoxQuery::BoxBoxQuery(const OrientedBox& b0, const OrientedBox& b1) : box0(b0), box1(b1)
{
}

bool BoxBoxQuery::Test()
{
    const AxisProducts p(box0, box1);
    const Vector3f d = box1.center - box0.center;
    float ad[3];
    for (int i = 0; i < 3; ++i)
    {
        // The projections of the centre offset are kept because the edge axes below are computed
        // from them without forming a cross product.
        ad[i] = box0.axis[i].Dot(d);
        if (std::fabs(ad[i]) > box0.extent[i] + p.RadiusOnA(box1, i))
            return false;
    }
    for (int j = 0; j < 3; ++j)
    {
        if (std::fabs(box1.axis[j].Dot(d)) > p.RadiusOnB(box0, j) + box1.extent[j])
            return false;
    }
    if (p.parallel)
        return true;

    for (int i = 0; i < 3; ++i)
    {
        const int i1 = Next1(i);
        const int i2 = Next2(i);
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = Next1(j);
            const int j2 = Next2(j);
            // Distance of the centres along A_i x B_j, expanded into known products. The axis is
            // not normalised, but r, r0 and r1 all carry the same factor, so the comparison holds.
            const float r = std::fabs(ad[i2] * p.c[i1][j] - ad[i1] * p.c[i2][j]);
            const float r0 = box0.extent[i1] * p.absC[i2][j] + box0.extent[i2] * p.absC[i1][j];
            const float r1 = box1.extent[j1] * p.absC[i][j2] + box1.extent[j2] * p.absC[i][j1];
            if (r > r0 + r1)
                return false;
        }
    }
    return true;
}

bool BoxBoxQuery::Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    // Without relative motion no axis can change its state, so the static test decides. The
    // contact time is written only when the boxes meet.
    if (velocity0.Compare(velocity1) == 0)
    {
        const bool result = Test();
        if (result)
            contactTime = 0.0f;
        return result;
    }

    const AxisProducts p(box0, box1);
    const Vector3f d = box1.center - box0.center;
    // Box 0 is treated as fixed and box 1 moves with the relative velocity, matching the direction
    // of d.
    const Vector3f w = velocity1 - velocity0;
    // The contact time serves as the start of the window and is raised in place by each axis.
    // After a false result it may hold the value of a partly finished search.
    contactTime = 0.0f;
    float last = FLT_MAX;

    float ad[3];
    float aw[3];
    for (int i = 0; i < 3; ++i)
    {
        ad[i] = box0.axis[i].Dot(d);
        aw[i] = box0.axis[i].Dot(w);
        const float r0 = box0.extent[i];
        const float r1 = p.RadiusOnA(box1, i);
        if (IntervalsSeparated(-r0, r0, ad[i] - r1, ad[i] + r1, aw[i], tmax, contactTime, last))
            return false;
    }
    for (int j = 0; j < 3; ++j)
    {
        const float c = box1.axis[j].Dot(d);
        const float s = box1.axis[j].Dot(w);
        const float r0 = p.RadiusOnB(box0, j);
        const float r1 = box1.extent[j];
        if (IntervalsSeparated(-r0, r0, c - r1, c + r1, s, tmax, contactTime, last))
            return false;
    }
    if (p.parallel)
        return true;

    for (int i = 0; i < 3; ++i)
    {
        const int i1 = Next1(i);
        const int i2 = Next2(i);
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = Next1(j);
            const int j2 = Next2(j);
            const float c = ad[i2] * p.c[i1][j] - ad[i1] * p.c[i2][j];
            // Speed and distance are scaled by the same unnormalised axis, so the times derived
            // from them are true times.
            const float s = aw[i2] * p.c[i1][j] - aw[i1] * p.c[i2][j];
            const float r0 = box0.extent[i1] * p.absC[i2][j] + box0.extent[i2] * p.absC[i1][j];
            const float r1 = box1.extent[j1] * p.absC[i][j2] + box1.extent[j2] * p.absC[i][j1];
            if (IntervalsSeparated(-r0, r0, c - r1, c + r1, s, tmax, contactTime, last))
                return false;
        }
    }
    return true;
}

// Returns true as soon as this axis rules out contact. With [-1, 1] against [4, 6], speed -2 and
// tmax 5, contact starts at (1 - 4) / -2 = 1.5 and ends at (-1 - 6) / -2 = 3.5. If an earlier axis
// had already raised first to 4, the window would be empty and the result true.
bool BoxBoxQuery::IntervalsSeparated(float min0, float max0, float min1, float max1, float speed, float tmax,
                                     float& first, float& last)
{
    if (max1 < min0) // interval 1 left of interval 0
    {
        // Moving away or standing still, the gap never closes; this also keeps a zero speed out of
        // the division.
        if (speed <= 0.0f)
            return true;
        const float inverse = 1.0f / speed;
        float t = (min0 - max1) * inverse;
        if (t > first)
            first = t;
        if (first > tmax)
            return true;
        t = (max0 - min1) * inverse;
        if (t < last)
            last = t;
        return first > last;
    }
    if (max0 < min1) // interval 1 right of interval 0
    {
        if (speed >= 0.0f)
            return true;
        const float inverse = 1.0f / speed;
        float t = (max0 - min1) * inverse;
        if (t > first)
            first = t;
        if (first > tmax)
            return true;
        t = (min0 - max1) * inverse;
        if (t < last)
            last = t;
        return first > last;
    }
    // Overlapping now.
    if (speed > 0.0f)
    {
        // Intervals that overlap already can only limit the end of the window, so first and tmax
        // need no check here.
        const float t = (max0 - min1) / speed;
        if (t < last)
            last = t;
    }
    else if (speed < 0.0f)
    {
        const float t = (min0 - max1) / speed;
        if (t < last)
            last = t;
    }
    else
    {
        return false;
    }
    return first > last;
}

} // namespace Fm3
