#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Fm3
{

// Truncates value toward zero into an integer type. The language leaves the
// plain cast undefined for a value that is not finite or whose integral part
// lies outside the target's range, and such values come out of a simulation
// that blew up (grid cells of a runaway body, times and log arguments taken
// from it). Here they answer false and leave result unchanged; every other
// value converts exactly as the cast does. Floor or round first where that
// is the conversion wanted: the check then applies to that integral value.
template <typename Integer>
bool TruncateToInteger(double value, Integer& result)
{
    static_assert(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>,
                  "TruncateToInteger converts into integer types");
    const double whole = std::trunc(value);
    if (!std::isfinite(whole))
        return false;
    // Both bounds are powers of two, exact in double for every integer width.
    constexpr int digits = std::numeric_limits<Integer>::digits;
    const double upper = std::ldexp(1.0, digits); // one above the largest value
    const double lower = std::is_signed_v<Integer> ? -upper : 0.0;
    if (whole < lower || whole >= upper)
        return false;
    result = static_cast<Integer>(whole);
    return true;
}

} // namespace Fm3
