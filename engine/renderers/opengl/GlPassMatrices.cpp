/*
 * Builds the 4x4 matrices for mirrored, planar shadow and shadow map passes, along with the
 * product and inverse they need. Reflection and PlanarShadow write their matrices as readable
 * rows, which FromRows turns into OpenGL's column-major order. ShadowTexture chains two calls of
 * Multiply.
 */
#include "engine/renderers/opengl/GlPassMatrices.h"

#include "engine/scene/camera/Light.h"

#include <cmath>

namespace Fm3
{

namespace
{

// Writes row r, column c.
inline float& At(float m[16], int r, int c)
{
    return m[4 * c + r];
}

void FromRows(const float rows[4][4], float out[16])
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            At(out, r, c) = rows[r][c];
    }
}

float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// The normal must have unit length. With n = (0, 0, 1) and d = 2, a point at z = 5 goes to -5 + 4
// = -1, as far below the plane as it was above.
void GlPassMatrices::Reflection(const Vector3f& n, float d, float out[16])
{
    const float rows[4][4] = {
        {1.0f - 2.0f * n.x * n.x, -2.0f * n.x * n.y, -2.0f * n.x * n.z, 2.0f * d * n.x},
        {-2.0f * n.y * n.x, 1.0f - 2.0f * n.y * n.y, -2.0f * n.y * n.z, 2.0f * d * n.y},
        {-2.0f * n.z * n.x, -2.0f * n.z * n.y, 1.0f - 2.0f * n.z * n.z, 2.0f * d * n.z},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    FromRows(rows, out);
}

bool GlPassMatrices::PlanarShadow(const Vector3f& n, float d, const Light* light, float out[16])
{
    if (!light)
        return false;
    switch (light->GetLightType())
    {
        case Light::Directional:
        {
            const Vector3f l = light->world.GetRotate().GetColumn(0);
            const float h = Dot(n, l);
            // Written as a negated comparison so that a NaN is refused too.
            if (!(h < 0.0f))
                return false;
            // The result is homogeneous, with w = -h. For n = (0, 0, 1), d = 0 and l = (0.6, 0,
            // -0.8), the point (0, 0, 4) gives x = 2.4, z = 0, w = 0.8, which is x = 3 on the
            // plane.
            const float rows[4][4] = {
                {n.x * l.x - h, n.y * l.x, n.z * l.x, -d * l.x},
                {n.x * l.y, n.y * l.y - h, n.z * l.y, -d * l.y},
                {n.x * l.z, n.y * l.z, n.z * l.z - h, -d * l.z},
                {0.0f, 0.0f, 0.0f, -h},
            };
            FromRows(rows, out);
            return true;
        }
        case Light::Point:
        case Light::Spot:
        {
            const Vector3f p = light->world.GetTranslate();
            const float np = Dot(n, p);
            const float c = np - d;
            if (!(c > 0.0f))
                return false;
            // Here w is np minus n . x, so it varies with the point. For a light at (0, 0, 10)
            // over the plane z = 0, the point (1, 0, 5) gives x = 10, z = 0, w = 5, hence x = 2.
            const float rows[4][4] = {
                {c - p.x * n.x, -p.x * n.y, -p.x * n.z, p.x * d},
                {-p.y * n.x, c - p.y * n.y, -p.y * n.z, p.y * d},
                {-p.z * n.x, -p.z * n.y, c - p.z * n.z, p.z * d},
                {-n.x, -n.y, -n.z, np},
            };
            FromRows(rows, out);
            return true;
        }
        default:
            return false;
    }
}

void GlPassMatrices::Multiply(const float a[16], const float b[16], float out[16])
{
    // The product is collected apart from out because out may be one of the inputs.
    float product[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a[4 * k + r]) * b[4 * c + k];
            product[4 * c + r] = static_cast<float>(sum);
        }
    }
    for (int i = 0; i < 16; ++i)
        out[i] = product[i];
}

bool GlPassMatrices::Invert(const float m[16], float out[16])
{
    // Gauss-Jordan with partial pivoting, in double.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = m[4 * c + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
        {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        }
        // The largest entry left in the column is practically zero or NaN, so there is nothing to
        // divide by.
        if (!(std::fabs(a[pivot][col]) > 1e-30))
            return false;
        if (pivot != col)
        {
            for (int c = 0; c < 8; ++c)
            {
                const double t = a[col][c];
                a[col][c] = a[pivot][c];
                a[pivot][c] = t;
            }
        }
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= scale;
        for (int r = 0; r < 4; ++r)
        {
            if (r == col || a[r][col] == 0.0)
                continue;
            const double factor = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[col][c];
        }
    }
    // Copied to out only after every value proved finite, which keeps out untouched on failure.
    float result[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            const double value = a[r][c + 4];
            if (!std::isfinite(value))
                return false;
            result[4 * c + r] = static_cast<float>(value);
        }
    }
    for (int i = 0; i < 16; ++i)
        out[i] = result[i];
    return true;
}

void GlPassMatrices::ShadowTexture(const float lightProjection[16], const float lightView[16], float out[16])
{
    const float biasRows[4][4] = {
        {0.5f, 0.0f, 0.0f, 0.5f},
        {0.0f, 0.5f, 0.0f, 0.5f},
        {0.0f, 0.0f, 0.5f, 0.5f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    float bias[16];
    FromRows(biasRows, bias);
    float projected[16];
    Multiply(lightProjection, lightView, projected);
    // Column vectors apply the rightmost matrix first: view, projection, then bias. A clip
    // coordinate of -0.5 becomes 0.25.
    Multiply(bias, projected, out);
}

} // namespace Fm3
