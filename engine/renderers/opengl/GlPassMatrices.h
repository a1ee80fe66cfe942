#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class Light;

// The matrices of the OpenGL effect passes, all 16 floats in OpenGL's
// column-major layout (row r, column c at 4 c + r), for column vectors.
class GlPassMatrices
{
public:
    // The reflection in the plane n . x = d.
    static void Reflection(const Vector3f& n, float d, float out[16]);

    // Flattens every point onto the plane n . x = d along the light's rays:
    // a directional light's rays run along the first column of its world
    // rotation, a point or spot light's leave its world location. False, and
    // out untouched, when the light casts nothing on the plane: a
    // directional light not shining against the normal (n . L >= 0), a point
    // or spot light that is not above the plane (n . P - d <= 0), an ambient
    // light or a light of another type.
    static bool PlanarShadow(const Vector3f& n, float d, const Light* light, float out[16]);

    // out = a x b (out may be a or b).
    static void Multiply(const float a[16], const float b[16], float out[16]);
    // False, and out untouched, for a singular matrix.
    static bool Invert(const float m[16], float out[16]);

    // The shadow map's texture matrix: B x lightProjection x lightView, with
    // B taking the clip cube to [0, 1] on every axis (scale and offset 0.5).
    static void ShadowTexture(const float lightProjection[16], const float lightView[16], float out[16]);
};

} // namespace Fm3
