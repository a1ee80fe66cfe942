/*
 * Defines the curve base's destructor and instantiates it for float and double.
 */
#include "engine/foundation/geometry/ParametricCurve.h"

namespace Fm3
{

template <typename Real>
ParametricCurve<Real>::~ParametricCurve() = default;

template class ParametricCurve<float>;
template class ParametricCurve<double>;

} // namespace Fm3
