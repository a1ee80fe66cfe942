#pragma once

namespace Fm3
{

// Scalar constants of the maths library. Their values are those of
// 4*atan(1) and the products and quotients below, each rounded once to the
// precision of its type.
namespace Math
{
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float TWO_PI = 2.0f * PI;
inline constexpr float HALF_PI = 0.5f * PI;
inline constexpr float DEG_TO_RAD = PI / 180.0f;
inline constexpr float RAD_TO_DEG = 180.0f / PI;
inline constexpr double PI_D = 3.14159265358979323846;
inline constexpr double TWO_PI_D = 2.0 * PI_D;

// Single-precision zero tolerance; ZERO_TOLERANCE_D is the double one.
inline constexpr float ZERO_TOLERANCE = 1e-6f;
inline constexpr double ZERO_TOLERANCE_D = 1e-8;
} // namespace Math

// x to the power y in single precision: integral exponents by repeated
// squaring, the others through 2^(y*log2 x) (NaN for a negative x).
float Power(float x, float y);

// Where x lies between lo and hi, clamped into [0, 1]; lo when lo equals hi.
float RatioClamp(float lo, float x, float hi);

// 1, -1 or 0.
float Sign(float x);

// Arc cosine that clamps its argument into [-1, 1].
float SafeAcos(float x);

// Arc sine that clamps its argument into [-1, 1].
float SafeAsin(float x);

// True when the processor reports SSE; read once before main.
bool IsSseSupported();

} // namespace Fm3
