/*
 * Checks the matrices and the viewport that the renderer hands to the device, and the matrix
 * constants it gives to shaders. A test sets a camera, or makes a mesh current and sets its world
 * transformation, then compares the recorded device state with matrices built by D3DX or by hand.
 * The device works with row vectors and the engine constants with column vectors, so one is the
 * transpose of the other. In these tests a SetCamera is followed by an EndScene before the next
 * camera, and a SetWorldTransformation by its restore.
 */
#include "Dx9TestSupport.h"

#include "compat/d3d9/D3dx9Math.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/renderers/common/MatrixOption.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cmath>
#include <cstring>

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// A point (x, y, z, 1) through a row-vector matrix.
void Apply(const D3DMATRIX& m, const float in[3], float out[4])
{
    // Row 3 is added unscaled because w is 1. The result is not divided by its w; callers that
    // need the projected point do that themselves.
    for (int c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + m.m[3][c];
}

// With row vectors the left factor acts first, so Product(view, projection) views a point and then
// projects it.
D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DXMATRIX x;
    D3DXMATRIX y;
    std::memcpy(x.m, a.m, sizeof a.m);
    std::memcpy(y.m, b.m, sizeof b.m);
    D3DXMatrixMultiply(&x, &x, &y);
    return x;
}

void ExpectNear(const D3DMATRIX& a, const D3DMATRIX& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

// One triangle in the xy plane. The world transformation is what the tests are after, so the shape
// itself does not matter. The arrays receive the allocated buffers, which are not freed here.
Pointer<TriMesh> MakeMesh()
{
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
    points[0] = Vector3f(0, 0, 0);
    points[1] = Vector3f(1, 0, 0);
    points[2] = Vector3f(0, 1, 0);
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    return Pointer<TriMesh>(
        new TriMesh(new Vector3fArray(3, points, 1), new IntArray(3, indices, 1), false, false));
}

TEST_F(Dx9Test, ViewportFractionsBecomePixels)
{
    auto renderer = Make(Settings(false), 800, 600);
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    // The port runs from a quarter to three quarters both ways: 800 x 0.25 = 200 and 800 x 0.5 =
    // 400 across, 600 x 0.25 = 150 and 600 x 0.5 = 300 down. The margins are equal, so Y is 150
    // counted from either edge.
    camera->SetViewport(0.25f, 0.75f, 0.75f, 0.25f);
    ASSERT_TRUE(renderer->SetCamera(camera));
    const D3DVIEWPORT9& viewport = Device().Viewport();
    EXPECT_EQ(viewport.X, 200u);
    EXPECT_EQ(viewport.Y, 150u);
    EXPECT_EQ(viewport.Width, 400u);
    EXPECT_EQ(viewport.Height, 300u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    renderer->EndScene();
}

// A null camera is valid input: it selects the whole window and a frame in which x and y from 0 to
// 1 cover it.
TEST_F(Dx9Test, WithoutACameraTheUnitSquareFillsTheViewportAsOnTheScreen)
{
    auto renderer = Make(Settings(false), 800, 600);
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    const D3DVIEWPORT9 viewport = Device().Viewport();
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, 800u);
    EXPECT_EQ(viewport.Height, 600u);
    // Kept by value, since the screen transformation below replaces the device's matrices and has
    // to lead to the same product.
    const D3DMATRIX frame = Product(Device().Transform(D3DTS_VIEW), Device().Transform(D3DTS_PROJECTION));

    // The square's corners land on the viewport's corners, at the far depth...
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const auto& corner : corners)
    {
        float out[4];
        Apply(frame, corner, out);
        // Maps 0 to -1 and 1 to 1, the edges of clip space. A depth of 1 after the division by w
        // is the far plane.
        EXPECT_NEAR(out[0] / out[3], 2.0f * corner[0] - 1.0f, 1e-6f);
        EXPECT_NEAR(out[1] / out[3], 2.0f * corner[1] - 1.0f, 1e-6f);
        EXPECT_NEAR(out[2] / out[3], 1.0f, 1e-6f);
    }

    // ... exactly as the screen transformation draws it.
    renderer->SetScreenTransformation();
    ExpectNear(Product(Device().Transform(D3DTS_VIEW), Device().Transform(D3DTS_PROJECTION)), frame);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectNear(Device().Transform(D3DTS_WORLD), identity);
    renderer->RestoreScreenTransformation();
    renderer->EndScene();
}

// The D3DX right-handed matrices look along -z. Negating the third column of the view and the
// third row of the projection turns that into +z, and in the product of the two the signs cancel,
// so points land where they did. One negation without the other would put the scene behind the
// eye.
TEST_F(Dx9Test, CamerasGiveTheirProjectionWithTheThirdRowNegated)
{
    auto renderer = Make(Settings(false), 800, 600);
    Pointer<PerspectiveCamera> perspective(new PerspectiveCamera);
    // Top and bottom differ in size, so exchanging them would change the matrix.
    perspective->SetFrustum(-0.5f, 0.5f, -0.4f, 0.3f, 1.0f, 100.0f);
    perspective->SetLocation(Vector3f(1.0f, 2.0f, 3.0f));
    Pointer<ParallelCamera> parallel(new ParallelCamera);
    parallel->SetFrustum(-2.0f, 2.0f, -1.0f, 1.5f, 0.5f, 10.0f);

    D3DXMATRIX expected;
    D3DXMatrixPerspectiveOffCenterRH(&expected, -0.5f, 0.5f, -0.4f, 0.3f, 1.0f, 100.0f);
    for (float& element : expected.m[2])
        element = -element;
    ASSERT_TRUE(renderer->SetCamera(perspective));
    ExpectNear(Device().Transform(D3DTS_PROJECTION), expected);
    ExpectNear(renderer->GetProjection(), expected);

    // The view: from the camera's place along its direction, the third
    // column negated.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye{1.0f, 2.0f, 3.0f};
    const Vector3f d = perspective->GetDirection();
    const Vector3f u = perspective->GetUp();
    const D3DXVECTOR3 at{1.0f + d.x, 2.0f + d.y, 3.0f + d.z};
    const D3DXVECTOR3 up{u.x, u.y, u.z};
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    for (auto& row : view.m)
        row[2] = -row[2];
    ExpectNear(Device().Transform(D3DTS_VIEW), view);
    // The eye goes to the origin, a point ahead of it to +z.
    float out[4];
    // Two units along the direction from the eye, so the view must give (0, 0, 2).
    const float ahead[3] = {1.0f + 2 * d.x, 2.0f + 2 * d.y, 3.0f + 2 * d.z};
    Apply(Device().Transform(D3DTS_VIEW), ahead, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
    EXPECT_NEAR(out[2], 2.0f, 1e-5f);
    renderer->EndScene();

    D3DXMatrixOrthoOffCenterRH(&expected, -2.0f, 2.0f, -1.0f, 1.5f, 0.5f, 10.0f);
    for (float& element : expected.m[2])
        element = -element;
    ASSERT_TRUE(renderer->SetCamera(parallel));
    ExpectNear(Device().Transform(D3DTS_PROJECTION), expected);
    renderer->EndScene();
}

// Scaling stretches the normals too, so the device has to normalise them, but just while the
// scaled mesh is drawn. Scale 1 needs no state change at all.
TEST_F(Dx9Test, AScaledGeometryNormalisesNormalsForItsDrawOnly)
{
    auto renderer = Make(Settings(false));
    Pointer<TriMesh> mesh = MakeMesh();
    // SetWorldTransformation has no argument and works on the current geometry, so this comes
    // first.
    renderer->MakeCurrent(mesh);

    mesh->world.SetUniformScale(1.0f);
    renderer->SetWorldTransformation();
    renderer->RestoreWorldTransformation();
    // State 143 is D3DRS_NORMALIZENORMALS. Counting calls, and not reading the value, shows that a
    // redundant 0 is not sent either.
    EXPECT_EQ(recording->Count("SetRenderState 143"), 0);

    mesh->world.SetUniformScale(2.0f);
    renderer->SetWorldTransformation();
    EXPECT_EQ(Device().RenderState(D3DRS_NORMALIZENORMALS), 1u);
    EXPECT_EQ(Device().Transform(D3DTS_WORLD).m[0][0], 2.0f);
    renderer->RestoreWorldTransformation();
    EXPECT_EQ(Device().RenderState(D3DRS_NORMALIZENORMALS), 0u);
    // One call switches it on and one switches it off again.
    EXPECT_EQ(recording->Count("SetRenderState 143"), 2);
    // The world before the draw comes back: all zeros after the first state.
    EXPECT_EQ(Device().Transform(D3DTS_WORLD).m[0][0], 0.0f);
    EXPECT_EQ(Device().Transform(D3DTS_WORLD).m[3][3], 0.0f);
}

TEST_F(Dx9Test, TheWorldMatrixConstantIsTheEngineMatrixOfTheGeometry)
{
    auto renderer = Make(Settings(false));
    Pointer<TriMesh> mesh = MakeMesh();
    const Matrix3f rotation(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    mesh->world.SetRotate(rotation);
    mesh->world.SetTranslate(Vector3f(4.0f, -5.0f, 6.0f));
    // Three different factors, so scaling the rows instead of the columns would give another
    // matrix.
    mesh->world.SetScale(Vector3f(2.0f, 3.0f, 0.5f));
    renderer->MakeCurrent(mesh);
    renderer->SetWorldTransformation();

    // Row-major, the scale per column, the translation in the last column:
    // what the OpenGL back end gives for the same geometry.
    float expected[16] = {};
    const float scale[3] = {2.0f, 3.0f, 0.5f};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            expected[4 * r + c] = rotation(r, c) * scale[c];
    expected[3] = 4.0f;
    expected[7] = -5.0f;
    expected[11] = 6.0f;
    expected[15] = 1.0f;

    float constant[16];
    renderer->GetModelMatrixConstant(0, constant);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(constant[i], expected[i]) << i;

    // The options of the matrix sources.
    float transposed[16];
    // The first argument picks the form: 0 as it is, 1 transposed, 2 inverted, 3 inverted and
    // transposed. Another value, such as 7 below, leaves the matrix as it is.
    renderer->GetModelMatrixConstant(1, transposed);
    float inverse[16];
    renderer->GetModelMatrixConstant(2, inverse);
    float inverseTransposed[16];
    renderer->GetModelMatrixConstant(3, inverseTransposed);
    float product[16];
    // The inverse is checked by what it does: the matrix times its inverse must be the identity,
    // up to rounding.
    MultiplyMatrix(expected, inverse, product);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_FLOAT_EQ(transposed[4 * r + c], expected[4 * c + r]);
            EXPECT_NEAR(product[4 * r + c], r == c ? 1.0f : 0.0f, 1e-5f);
            EXPECT_FLOAT_EQ(inverseTransposed[4 * r + c], inverse[4 * c + r]);
        }
    float unchanged[16];
    renderer->GetModelMatrixConstant(7, unchanged);
    EXPECT_EQ(std::memcmp(unchanged, expected, sizeof expected), 0);
    renderer->RestoreWorldTransformation();
}

// Sends one point along both routes: as a row through the device matrices, and as a column through
// the combined constants. Equal results show that the constants are multiplied in the matching
// order and transposed.
TEST_F(Dx9Test, CombinedConstantsTransformAPointAsTheDeviceDoes)
{
    auto renderer = Make(Settings(false));
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 50.0f);
    camera->SetLocation(Vector3f(0.0f, 1.0f, -10.0f));
    Pointer<TriMesh> mesh = MakeMesh();
    mesh->world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    mesh->world.SetUniformScale(1.5f);
    ASSERT_TRUE(renderer->SetCamera(camera));
    renderer->MakeCurrent(mesh);
    renderer->SetWorldTransformation();

    const float point[3] = {0.25f, -0.5f, 2.0f};
    float device[4];
    // World, then view, then projection, the order in which the device applies them.
    Apply(Product(Product(renderer->GetWorld(), renderer->GetView()), renderer->GetProjection()), point,
          device);
    float modelView[4];
    Apply(Product(renderer->GetWorld(), renderer->GetView()), point, modelView);

    float mvp[16];
    float mv[16];
    renderer->GetModelViewProjectionMatrixConstant(0, mvp);
    renderer->GetModelViewMatrixConstant(0, mv);
    const float column[4] = {point[0], point[1], point[2], 1.0f};
    for (int r = 0; r < 4; ++r)
    {
        float a = 0.0f;
        float b = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            // Row r of the constant times the column gives component r, which the device route
            // finds in column r.
            a += mvp[4 * r + k] * column[k];
            b += mv[4 * r + k] * column[k];
        }
        EXPECT_NEAR(a, device[r], 1e-4f) << r;
        EXPECT_NEAR(b, modelView[r], 1e-4f) << r;
    }
    float projection[16];
    renderer->GetProjectionMatrixConstant(0, projection);
    // Row 3, column 2 of the constant is row 2, column 3 of the device matrix. In a perspective
    // projection this element carries the depth into w and its mirror image does not match it, so
    // a missing transposition would show.
    EXPECT_FLOAT_EQ(projection[4 * 3 + 2], renderer->GetProjection().m[2][3]);
    renderer->RestoreWorldTransformation();
    renderer->EndScene();
}

} // namespace
