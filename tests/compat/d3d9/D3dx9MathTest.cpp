/*
 * Checks the matrix functions by sending known points through their results rather than by
 * comparing matrix elements. Apply does that transformation, and callers divide by w themselves
 * where a projection or shadow needs it. Tolerances allow for float rounding; exact comparisons
 * are kept for small whole numbers.
 */
#include "compat/d3d9/D3dx9Math.h"

#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

// Treats the point as a row vector times the matrix, so a translation sits in row 3 and, in a
// product, the left matrix acts first. The result is not divided by w.
D3DXVECTOR4 Apply(const D3DXMATRIX& m, float x, float y, float z, float w = 1.0f)
{
    const float in[4] = {x, y, z, w};
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
    return {out[0], out[1], out[2], out[3]};
}

TEST(D3dx9Math, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ)
{
    D3DXMATRIX view;
    const D3DXVECTOR3 eye{1.0f, 2.0f, 3.0f};
    const D3DXVECTOR3 at{1.0f, 2.0f, -7.0f};
    const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    ASSERT_EQ(D3DXMatrixLookAtRH(&view, &eye, &at, &up), &view);
    const D3DXVECTOR4 origin = Apply(view, 1.0f, 2.0f, 3.0f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-6f);
    // One up and four ahead of the eye. Right-handed view space looks along -z, so ahead comes out
    // as -4.
    const D3DXVECTOR4 ahead = Apply(view, 1.0f, 3.0f, -1.0f);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.y, 1.0f, 1e-6f);
    EXPECT_NEAR(ahead.z, -4.0f, 1e-6f);
}

TEST(D3dx9Math, ProjectionsMapTheVolumeToTheUnitCube)
{
    for (const bool perspective : {true, false})
    {
        SCOPED_TRACE(perspective);
        D3DXMATRIX m;
        if (perspective)
            D3DXMatrixPerspectiveOffCenterRH(&m, -1.0f, 3.0f, -2.0f, 2.0f, 1.0f, 10.0f);
        else
            D3DXMatrixOrthoOffCenterRH(&m, -1.0f, 3.0f, -2.0f, 2.0f, 1.0f, 10.0f);
        // Near corner (left, bottom) and far corner (right, top) in view
        // space, which looks along -z.
        const float farScale = perspective ? 10.0f : 1.0f;
        const D3DXVECTOR4 nearCorner = Apply(m, -1.0f, -2.0f, -1.0f);
        // The perspective volume widens with distance: at 10 times the near distance the right
        // edge is 3 * 10 = 30. With these bounds clip x is 30 * 0.5 - 10 * 0.5 = 10, and dividing
        // by w = 10 gives 1.
        const D3DXVECTOR4 farCorner = Apply(m, 3.0f * farScale, 2.0f * farScale, -10.0f);
        EXPECT_NEAR(nearCorner.x / nearCorner.w, -1.0f, 1e-5f);
        EXPECT_NEAR(nearCorner.y / nearCorner.w, -1.0f, 1e-5f);
        // Depth runs from 0 to 1 as Direct3D expects, while x and y run from -1 to 1.
        EXPECT_NEAR(nearCorner.z / nearCorner.w, 0.0f, 1e-5f);
        EXPECT_NEAR(farCorner.x / farCorner.w, 1.0f, 1e-5f);
        EXPECT_NEAR(farCorner.y / farCorner.w, 1.0f, 1e-5f);
        EXPECT_NEAR(farCorner.z / farCorner.w, 1.0f, 1e-5f);
    }
}

TEST(D3dx9Math, InverseAndMultiplyGiveTheIdentityAndSingularFails)
{
    D3DXMATRIX m;
    const D3DXVECTOR3 eye{4.0f, -1.0f, 2.0f};
    const D3DXVECTOR3 at{0.0f, 0.5f, 0.0f};
    const D3DXVECTOR3 up{0.0f, 0.0f, 1.0f};
    D3DXMatrixLookAtRH(&m, &eye, &at, &up);
    // A view matrix alone could be inverted by transposing its rotation; the stretched element
    // rules out that shortcut.
    m.m[0][0] *= 3.0f;
    D3DXMATRIX inverse;
    float determinant = 0.0f;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    EXPECT_NE(determinant, 0.0f);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &m, &inverse);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);

    D3DXMATRIX singular{};
    // Starts as the identity so that a write by the failing inversion would show. The determinant
    // is still reported, as zero.
    D3DXMATRIX untouched;
    D3DXMatrixIdentity(&untouched);
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &determinant, &singular), nullptr);
    EXPECT_EQ(determinant, 0.0f);
    EXPECT_EQ(untouched.m[0][0], 1.0f);

    // First a, then b: a translation followed by a scale scales the
    // translation too.
    D3DXMATRIX a;
    D3DXMATRIX b;
    D3DXMatrixIdentity(&a);
    D3DXMatrixIdentity(&b);
    a.m[3][0] = 1.0f;
    b.m[0][0] = 2.0f;
    // The output is also the left input, so the product must not overwrite elements it still has
    // to read. The origin moves to x = 1 and is then scaled to 2; the other order would leave it
    // at 1.
    D3DXMatrixMultiply(&a, &a, &b);
    EXPECT_EQ(Apply(a, 0.0f, 0.0f, 0.0f).x, 2.0f);
}

TEST(D3dx9Math, ReflectionMirrorsInThePlane)
{
    D3DXPLANE plane;
    const D3DXVECTOR3 point{0.0f, 2.0f, 0.0f};
    const D3DXVECTOR3 normal{0.0f, 1.0f, 0.0f};
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    EXPECT_EQ(plane.b, 1.0f);
    // d is minus the dot product of normal and point, here -(1 * 2), so that points on the plane
    // give zero.
    EXPECT_EQ(plane.d, -2.0f);
    // Not normalised: the reflection normalises it.
    plane = D3DXPLANE{0.0f, 3.0f, 0.0f, -6.0f};
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &plane);
    // The plane is y = 2, so y = 5 goes to 2 * 2 - 5 = -1 while x and z stay.
    const D3DXVECTOR4 mirrored = Apply(m, 1.0f, 5.0f, -1.0f);
    EXPECT_NEAR(mirrored.x, 1.0f, 1e-6f);
    EXPECT_NEAR(mirrored.y, -1.0f, 1e-6f);
    EXPECT_NEAR(mirrored.z, -1.0f, 1e-6f);
    EXPECT_NEAR(mirrored.w, 1.0f, 1e-6f);
}

TEST(D3dx9Math, ShadowsLandOnThePlaneAlongTheLight)
{
    // The ground normal has length 2, so the shadow must not depend on a unit normal.
    const D3DXPLANE ground{0.0f, 2.0f, 0.0f, 0.0f};
    struct Case
    {
        D3DXVECTOR4 light;
        float expectedX;
    };
    // A point at (1, 1, 0): a light straight above (direction (0, 1, 0))
    // drops it to (1, 0, 0); a point light at (1, 2, 0) too; a light from
    // the direction (1, 1, 0) moves it to (0, 0, 0).
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f, 0.0f}, 1.0f},
        {{1.0f, 2.0f, 0.0f, 1.0f}, 1.0f},
        {{1.0f, 1.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX m;
        D3DXMatrixShadow(&m, &c.light, &ground);
        const D3DXVECTOR4 shadow = Apply(m, 1.0f, 1.0f, 0.0f);
        // The matrix may scale the result through w, so the point is only known after the
        // division, and a zero w would make that meaningless.
        ASSERT_NE(shadow.w, 0.0f);
        EXPECT_NEAR(shadow.y / shadow.w, 0.0f, 1e-6f);
        EXPECT_NEAR(shadow.x / shadow.w, c.expectedX, 1e-6f);
        EXPECT_NEAR(shadow.z / shadow.w, 0.0f, 1e-6f);
    }
}

} // namespace
