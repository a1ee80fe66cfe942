#include "engine/foundation/math/Maths.h"

#include <cmath>
#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace Fm3
{

namespace
{

// Function 1 of the processor identification, register EDX, bit 25.
unsigned char ReadSseFlag()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return 0;
    return (edx >> 25) & 1u;
#else
    return 0;
#endif
}

const unsigned char sseSupported = ReadSseFlag();

} // namespace

float Power(float x, float y)
{
    if (x == 0.0f && y > 0.0f)
        return 0.0f;

    // Truncation toward zero; an exponent outside the int range is treated
    // as not integral (every such float is, but it then goes through the
    // logarithm, as a truncating conversion would send it there too).
    if (std::fabs(y) < 2147483648.0f)
    {
        const std::int64_t n = static_cast<std::int32_t>(y);
        if (static_cast<float>(n) == y)
        {
            if (n == 0)
                return 1.0f;
            float base = x;
            std::uint64_t bits = static_cast<std::uint64_t>(n);
            if (n < 0)
            {
                base = 1.0f / x;
                bits = static_cast<std::uint64_t>(-n);
            }
            float result = 1.0f;
            while (bits != 0)
            {
                if (bits & 1u)
                    result *= base;
                bits >>= 1;
                if (bits != 0)
                    base *= base;
            }
            return result;
        }
    }

    const float exponent = y * std::log2(x);
    const float whole = std::nearbyint(exponent);
    const float fraction = exponent - whole;
    return std::exp2(fraction) * std::exp2(whole);
}

float RatioClamp(float lo, float x, float hi)
{
    if (lo == hi)
        return lo;
    if (x < lo)
        return 0.0f;
    if (x > hi)
        return 1.0f;
    return (x - lo) / (hi - lo);
}

float Sign(float x)
{
    if (x > 0.0f)
        return 1.0f;
    if (x < 0.0f)
        return -1.0f;
    return 0.0f;
}

float SafeAcos(float x)
{
    if (x <= -1.0f)
        return Math::PI;
    if (x >= 1.0f)
        return 0.0f;
    return std::atan2(std::sqrt(1.0f - x * x), x);
}

float SafeAsin(float x)
{
    if (x <= -1.0f)
        return -Math::HALF_PI;
    if (x >= 1.0f)
        return Math::HALF_PI;
    return std::atan2(x, std::sqrt(1.0f - x * x));
}

bool IsSseSupported()
{
    return sseSupported != 0;
}

} // namespace Fm3
