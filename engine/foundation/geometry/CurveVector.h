#pragma once

#include "engine/foundation/math/Vector3d.h"
#include "engine/foundation/math/Vector3f.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

// The vector type and the largest value of each precision the curves come
// in, and the few vector operations they need, written once for both.
template <typename Real>
struct CurveTraits;

template <>
struct CurveTraits<float>
{
    using Vector = Vector3f;
    static constexpr float MAX = FLT_MAX;
};

template <>
struct CurveTraits<double>
{
    using Vector = Vector3d;
    static constexpr double MAX = DBL_MAX;
};

template <typename Real>
using CurveVector = typename CurveTraits<Real>::Vector;

namespace CurveMath
{

template <typename V>
V Add(const V& a, const V& b)
{
    return V(a.x + b.x, a.y + b.y, a.z + b.z);
}

template <typename V>
V Subtract(const V& a, const V& b)
{
    return V(a.x - b.x, a.y - b.y, a.z - b.z);
}

template <typename V, typename Real>
V Scale(Real s, const V& v)
{
    return V(s * v.x, s * v.y, s * v.z);
}

// a + s*b.
template <typename V, typename Real>
V AddScaled(const V& a, Real s, const V& b)
{
    return V(a.x + s * b.x, a.y + s * b.y, a.z + s * b.z);
}

template <typename V>
auto Dot(const V& a, const V& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <typename V>
auto Length(const V& v)
{
    return std::sqrt(Dot(v, v));
}

template <typename V>
auto SquaredDistance(const V& a, const V& b)
{
    const V d = Subtract(a, b);
    return Dot(d, d);
}

} // namespace CurveMath

} // namespace Fm3
