#pragma once

#include "engine/effects/shadow/BodyPoint.h"

namespace Fm3
{

// A 4 x 4 matrix of the shadow-map computations in the graphics library's
// layout: 16 doubles in column-major order applied to row vectors, so that
// (x, y, z, 1) maps to x' = x m0 + y m4 + z m8 + m12 (y', z' and w' alike
// with offsets 1, 2 and 3), then divided by w'.
class ShadowMatrix
{
public:
    // The zero matrix.
    constexpr ShadowMatrix() : m{} {}

    static ShadowMatrix Identity();
    static ShadowMatrix Translation(const BodyPoint& offset);
    static ShadowMatrix FromFloats(const float values[16]);
    // The view from eye along direction with the given up vector: x' along
    // left = normalise(direction x up), y' along normalise(left x
    // direction), z' against the unit direction, each of p - eye; w' = 1.
    static ShadowMatrix LookAt(const BodyPoint& eye, const BodyPoint& direction, const BodyPoint& up);

    // (A * B) maps p to (p A) B.
    ShadowMatrix operator*(const ShadowMatrix& b) const;
    // The point mapped and divided by w'.
    BodyPoint Transform(const BodyPoint& p) const;
    // The homogeneous image of (x, y, z, 1): out receives x', y', z', w'.
    void TransformHomogeneous(const BodyPoint& p, double out[4]) const;
    // True when every entry is finite and within the range of a float.
    bool FitsFloats() const;
    void ToFloats(float values[16]) const;

    double m[16];
};

} // namespace Fm3
