#pragma once

#include "engine/foundation/geometry/IntersectionQuery.h"
#include "engine/foundation/geometry/OrientedBox.h"

namespace Fm3
{

// Oriented box against oriented box by separating axes (the six face axes,
// then the nine edge cross products unless a pair of axes is nearly
// parallel). Touching boxes intersect.
class BoxBoxQuery : public IntersectionQuery
{
public:
    BoxBoxQuery(const OrientedBox& box0, const OrientedBox& box1);

    using IntersectionQuery::Find;
    bool Test() override;
    // Sets the contact time to the first time of contact; equal velocities
    // give the static result with contact time 0.
    bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    const OrientedBox& GetBox0() const { return box0; }
    const OrientedBox& GetBox1() const { return box1; }

    // Are [min0, max0] and [min1, max1] apart during [0, tmax] while the
    // second moves with the speed? Narrows [first, last], the times both
    // overlap on this axis.
    static bool IntervalsSeparated(float min0, float max0, float min1, float max1, float speed, float tmax,
                                   float& first, float& last);

private:
    const OrientedBox& box0;
    const OrientedBox& box1;
};

} // namespace Fm3
