/*
 * Compares 2D float vectors by their bytes, so +0 and -0 differ, and averages an array of points
 * by summing in float and scaling once by 1 / count.
 */
#include "engine/foundation/math/Vector2f.h"

#include <cstring>

namespace Fm3
{

int Vector2f::Compare(const Vector2f& v) const
{
    const int result = std::memcmp(this, &v, sizeof(Vector2f));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

Vector2f AverageOfPoints2f(const Array<Vector2f>& points)
{
    const int count = points.GetQuantity();
    if (count <= 0)
        return Vector2f();
    Vector2f sum;
    for (int i = 0; i < count; ++i)
    {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    const float inverse = 1.0f / static_cast<float>(count);
    return Vector2f(sum.x * inverse, sum.y * inverse);
}

} // namespace Fm3
