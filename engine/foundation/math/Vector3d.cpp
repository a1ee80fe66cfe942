/*
 * Length and in-place normalisation in double precision; Normalize takes the reciprocal only of a
 * length above 1e-8, which keeps it below about 1e8.
 */
#include "engine/foundation/math/Vector3d.h"

#include <cmath>

namespace Fm3
{

double Vector3d::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

double Vector3d::Normalize()
{
    const double length = Length();
    if (length > 1e-8)
    {
        const double inverse = 1.0 / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
        return length;
    }
    x = 0.0;
    y = 0.0;
    z = 0.0;
    return 0.0;
}

} // namespace Fm3
