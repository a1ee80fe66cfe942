// A small scene drawn through the scene graph's draw path on the headless
// targets and compared with its reference images: a lit, bumped mesh and a
// vertex-coloured one, both under linear fog.

#include "TestGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Fm3;
using FmTest::Rgba;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;

namespace
{

constexpr int Width = 96;
constexpr int Height = 72;

// A grid of cells x cells quads over [x0, x1] x [y0, y1], its depth given by
// a function of (x, y); static arrays (usage 2) when asked.
TriMesh* MakeGrid(int cells, float x0, float x1, float y0, float y1, float (*depth)(float, float), int usage)
{
    const int side = cells + 1;
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * side * side));
    for (int j = 0; j < side; ++j)
    {
        for (int i = 0; i < side; ++i)
        {
            const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(cells);
            const float y = y0 + (y1 - y0) * static_cast<float>(j) / static_cast<float>(cells);
            points[j * side + i] = Vector3f(x, y, depth(x, y));
        }
    }
    const int count = cells * cells * 6;
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * count));
    int k = 0;
    for (int j = 0; j < cells; ++j)
    {
        for (int i = 0; i < cells; ++i)
        {
            const int a = j * side + i;
            indices[k++] = a;
            indices[k++] = a + 1;
            indices[k++] = a + side + 1;
            indices[k++] = a;
            indices[k++] = a + side + 1;
            indices[k++] = a + side;
        }
    }
    return new TriMesh(new Vector3fArray(side * side, points, usage), new IntArray(count, indices, usage), true,
                       false);
}

float Bumps(float x, float y)
{
    return -1.0f + 0.4f * std::sin(3.0f * x) * std::cos(3.0f * y) - 1.5f * y;
}

float Slope(float, float y)
{
    return -1.5f * y;
}

// Red to green from left to right, blue growing upwards.
VertexColorEffect* MakeColours(const TriMesh* mesh)
{
    Vector3fArray* vertices = mesh->GetVertices();
    const int n = vertices->GetQuantity();
    auto* colours = static_cast<ColorRGBA*>(SystemCalls::Allocate(sizeof(ColorRGBA) * n));
    for (int i = 0; i < n; ++i)
    {
        const Vector3f& p = vertices->GetData()[i];
        const float s = (p.x + 2.2f) / 1.8f;
        colours[i] = ColorRGBA(1.0f - s, s, (p.y + 1.2f) / 2.4f, 1.0f);
    }
    return new VertexColorEffect(new ColorRGBAArray(n, colours, 2));
}

struct Scene
{
    Scene()
    {
        SceneTesting::InstallSceneFactories();
        root = new Node(2, 1);

        Pointer<FogState> fog(new FogState);
        fog->enabled = true;
        fog->start = 3.0f;
        fog->end = 8.0f;
        fog->color = ColorRGBA(0.5f, 0.6f, 0.8f, 1.0f);
        fog->densityFunction = 0;
        root->SetGlobalState(fog);
        Pointer<CullState> cull(new CullState);
        cull->enabled = false;
        root->SetGlobalState(cull);

        // The lit mesh on the right under its own light.
        Pointer<Node> litGroup(new Node(1, 1));
        Pointer<Light> light(new Light(Light::Directional));
        light->SetAxes(Vector3f(0.0f, -0.6f, -0.8f), Vector3f(0.0f, 0.8f, -0.6f), Vector3f(1.0f, 0.0f, 0.0f));
        light->SetDiffuse(ColorRGBA(1.0f, 0.9f, 0.7f, 1.0f));
        light->SetAmbient(ColorRGBA(0.2f, 0.2f, 0.3f, 1.0f));
        light->SetSpecular(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        litGroup->AttachLight(light);
        Pointer<MaterialState> material(new MaterialState);
        material->diffuse = ColorRGBA(0.3f, 0.8f, 0.4f, 1.0f);
        material->specular = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        material->shininess = 20.0f;
        litGroup->SetGlobalState(material);
        lit = MakeGrid(12, 0.2f, 2.2f, -1.2f, 1.2f, &Bumps, 2);
        lit->AttachEffect(MakeColours(lit));
        litGroup->AttachChild(lit);
        root->AttachChild(litGroup);

        // The vertex-coloured mesh on the left, unlit.
        coloured = MakeGrid(6, -2.2f, -0.4f, -1.2f, 1.2f, &Slope, 1);
        coloured->AttachEffect(MakeColours(coloured));
        root->AttachChild(coloured);

        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);

        camera = new PerspectiveCamera;
        camera->SetFrustum(-0.5f, 0.5f, -0.375f, 0.375f, 1.0f, 20.0f);
        camera->SetLocation(Vector3f(0.0f, 0.0f, 4.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    Pointer<Node> root;
    Pointer<TriMesh> lit;
    Pointer<TriMesh> coloured;
    Pointer<PerspectiveCamera> camera;
};

class SceneOnTarget : public ::testing::TestWithParam<GlTarget>
{
};

} // namespace

TEST_P(SceneOnTarget, LitFoggedAndVertexColouredMeshes)
{
    const GlTarget target = GetParam();
    auto surface = TestSurface::Create(target, Width, Height);
    ASSERT_TRUE(surface);
    LoadGlExtensions();
    FmTest::Image image;
    {
        Scene scene;
        TestGlRenderer renderer(Width, Height);
        renderer.InitializeState();
        renderer.SetBackgroundColor(ColorRGB(0.1f, 0.1f, 0.1f));
        scene.root->SelectEffect(&renderer, 0);
        ASSERT_EQ(scene.lit->GetActiveEffect(), scene.lit->GetEffect(0));
        renderer.ClearBuffers();
        ASSERT_TRUE(renderer.SetCamera(scene.camera));
        renderer.DrawScene(scene.root);
        renderer.EndScene();
        image = surface->ReadColourBuffer();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The background, then the fog: the far (upper) end of each mesh lies
    // near the fog colour, its near end not.
    EXPECT_TRUE(FmTest::PixelIs(image, 1, 1, Rgba{26, 26, 26, 255}));
    const std::uint8_t* farLeft = image.At(Width / 4, Height / 2 - 14);
    const std::uint8_t* nearLeft = image.At(Width / 4, Height - 4);
    EXPECT_NEAR(farLeft[0], 128, 40);
    EXPECT_NEAR(farLeft[2], 204, 40);
    EXPECT_LT(nearLeft[2], farLeft[2]);
    // The unlit mesh shows its vertex colours: red on its left, green on its
    // right.
    const std::uint8_t* leftEdge = image.At(1, Height - 12);
    const std::uint8_t* rightEdge = image.At(30, Height - 12);
    EXPECT_GT(leftEdge[0], leftEdge[1] + 20);
    EXPECT_GT(rightEdge[1], rightEdge[0] + 100);
    // The lit mesh takes its material's green, not the vertex colours.
    const std::uint8_t* litNear = image.At(3 * Width / 4, Height - 8);
    EXPECT_GT(litNear[1], litNear[0]);
    EXPECT_GT(litNear[1], litNear[2]);

    EXPECT_TRUE(FmTest::MatchesReference(image, target, "opengl_lit_fogged_meshes", 2));
}

INSTANTIATE_TEST_SUITE_P(Headless, SceneOnTarget, ::testing::Values(GlTarget::Pbuffer, GlTarget::Framebuffer),
                         [](const ::testing::TestParamInfo<GlTarget>& info) {
                             return std::string(FmTest::TargetName(info.param));
                         });
