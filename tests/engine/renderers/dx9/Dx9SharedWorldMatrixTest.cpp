/*
 * Builds one triangle mesh and puts it through three placements, each written to the mesh's world
 * transform. Both renderers then get the mesh as their current geometry and set the world
 * transformation, and only after that are the constants read. The floats are compared one by one
 * for equality, with no tolerance, so a different order of arithmetic in either renderer can fail
 * the test.
 */
#include "Dx9TestSupport.h"

#include "RenderHarness.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/TestGlRenderer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/geometry/TriMesh.h"

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// The world-matrix constant is the one matrix source both back ends share:
// the same geometry gives the same 16 floats for every option, here against
// the OpenGL renderer on a headless context.
TEST_F(Dx9Test, TheWorldMatrixConstantIsTheOpenGLRenderersForTheSameGeometry)
{
    // OpenGL calls need a current context, so the surface comes before the extension loading and
    // the renderer.
    auto surface = FmTest::TestSurface::Create(GlTarget::Pbuffer, 16, 16);
    ASSERT_TRUE(surface);
    LoadGlExtensions();
    FmTest::TestGlRenderer gl(16, 16);
    gl.InitializeState();
    auto dx9 = Make(Settings(false), 16, 16);

    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
    points[0] = Vector3f(0, 0, 0);
    points[1] = Vector3f(1, 0, 0);
    points[2] = Vector3f(0, 1, 0);
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(3, points, 1), new IntArray(3, indices, 1), false, false));

    struct Placement
    {
        Vector3f axis;
        float angle;
        Vector3f translation;
        Vector3f scale;
    };
    // The identity comes first, then a uniform scale, then a non-uniform one about a slanted axis.
    // The axes have unit length: 0.36 + 0.64 = 1 for the last.
    const Placement placements[] = {
        {{0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{0.0f, 1.0f, 0.0f}, 0.7f, {3.0f, -2.0f, 5.0f}, {2.0f, 2.0f, 2.0f}},
        {{0.6f, 0.0f, 0.8f}, -1.2f, {-1.0f, 0.5f, 9.0f}, {0.5f, 3.0f, 1.5f}},
    };
    for (const Placement& p : placements)
    {
        mesh->world.SetRotate(Matrix3f(p.axis, p.angle));
        mesh->world.SetTranslate(p.translation);
        mesh->world.SetScale(p.scale);
        gl.MakeCurrent(mesh, nullptr);
        dx9->MakeCurrent(mesh);
        gl.SetWorldTransformation();
        dx9->SetWorldTransformation();
        for (int option = 0; option < 4; ++option)
        {
            float fromGl[16];
            float fromDx9[16];
            gl.GetModelMatrixConstant(option, fromGl);
            dx9->GetModelMatrixConstant(option, fromDx9);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(fromDx9[i], fromGl[i]) << "option " << option << ", element " << i;
        }
        // Each set is paired with a restore before the next placement changes the mesh.
        dx9->RestoreWorldTransformation();
        gl.RestoreWorldTransformation();
    }
}

} // namespace
