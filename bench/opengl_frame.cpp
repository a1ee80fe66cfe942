// The OpenGL renderer on Mesa's software rasteriser, headless (640 x 480
// pbuffer):
// - BM_OpenGLDrawScene: the frame of bench/draw_frame.cpp (5000 small
//   triangle meshes under 10000 nodes), lit by one directional light, drawn
//   through Renderer::DrawScene; the counter ns_per_geometry is the frame
//   time over the meshes drawn.
// - BM_PlainGlLoop: the same OpenGL calls on the same arrays and matrices,
//   issued by a plain loop without the scene graph (no culling, no state
//   cache, no error checks); the difference is the back end's own cost.
// - BM_LitMesh100k: one lit mesh of 100,352 triangles from static arrays,
//   a frame per iteration (frames per second as items_per_second, by the
//   clock: the rasteriser works on threads of its own).
#include "compat/gl/EglContext.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ColorState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/DitherState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadeState.h"
#include "engine/scene/state/ShadowState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/WireframeState.h"
#include "engine/scene/state/ZBufferState.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Groups = 99;
constexpr int LeavesPerGroup = 100;
constexpr int Leaves = Groups * LeavesPerGroup;
constexpr int Meshes = 5000;

void InstallDefaultStates()
{
    if (GlobalState::GetDefault(GlobalState::Alpha))
        return;
    DefaultStateRegistration<AlphaState>::Initialize();
    DefaultStateRegistration<CullState>::Initialize();
    DefaultStateRegistration<DitherState>::Initialize();
    DefaultStateRegistration<FogState>::Initialize();
    DefaultStateRegistration<MaterialState>::Initialize();
    DefaultStateRegistration<ShadeState>::Initialize();
    DefaultStateRegistration<WireframeState>::Initialize();
    DefaultStateRegistration<ZBufferState>::Initialize();
    DefaultStateRegistration<StencilBufferState>::Initialize();
    DefaultStateRegistration<ColorState>::Initialize();
    DefaultStateRegistration<ShadowState>::Initialize();
}

// The headless context of the whole run, made on first use.
EglContext& Context()
{
    static std::unique_ptr<EglContext> context = [] {
        std::string error;
        auto made = EglContext::Create(GlTarget::Pbuffer, Width, Height, {}, error);
        if (!made)
        {
            std::fprintf(stderr, "no headless context: %s\n", error.c_str());
            std::exit(1);
        }
        LoadGlExtensions();
        InstallDefaultStates();
        return made;
    }();
    return *context;
}

TriMesh* MakeTriangle()
{
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
    points[0] = Vector3f(0.0f, 0.0f, 0.0f);
    points[1] = Vector3f(0.5f, 0.0f, 0.0f);
    points[2] = Vector3f(0.0f, 0.5f, 0.0f);
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    return new TriMesh(new Vector3fArray(3, points, 1), new IntArray(3, indices, 1), true, false);
}

Light* MakeLight()
{
    auto* light = new Light(Light::Directional);
    light->SetAxes(Vector3f(0.0f, -0.6f, -0.8f), Vector3f(0.0f, 0.8f, -0.6f), Vector3f(1.0f, 0.0f, 0.0f));
    light->SetDiffuse(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetAmbient(ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f));
    return light;
}

// The scene of bench/draw_frame.cpp with a light at the root.
struct SmallMeshes
{
    SmallMeshes() : root(new Node(Groups, 1)), camera(new PerspectiveCamera), renderer(Width, Height)
    {
        renderer.InitializeState();
        root->AttachLight(MakeLight());
        int leaf = 0;
        for (int g = 0; g < Groups; ++g)
        {
            Pointer<Node> group(new Node(LeavesPerGroup, 1));
            group->local.SetTranslate(Vector3f(static_cast<float>(g % 11) * 8.0f - 40.0f,
                                               static_cast<float>(g / 11) * 8.0f - 36.0f, 0.0f));
            for (int i = 0; i < LeavesPerGroup; ++i, ++leaf)
            {
                Pointer<Node> node(new Node(1, 1));
                node->local.SetTranslate(Vector3f(static_cast<float>(i % 10) * 0.7f,
                                                  static_cast<float>(i / 10) * 0.7f, -static_cast<float>(i)));
                if ((leaf * Meshes) / Leaves != ((leaf + 1) * Meshes) / Leaves)
                {
                    TriMesh* mesh = MakeTriangle();
                    meshes.push_back(mesh);
                    node->AttachChild(mesh);
                }
                group->AttachChild(node);
            }
            root->AttachChild(group);
        }
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);
        root->SelectEffect(&renderer, 0);
        camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10000.0f);
        camera->SetLocation(Vector3f(0.0f, 0.0f, 100.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    void Draw()
    {
        if (renderer.SetCamera(camera))
        {
            renderer.ClearBuffers();
            renderer.DrawScene(root);
            renderer.EndScene();
        }
        glFinish();
    }

    Pointer<Node> root;
    Pointer<PerspectiveCamera> camera;
    FmTest::TestGlRenderer renderer;
    std::vector<TriMesh*> meshes;
};

void BM_OpenGLDrawScene(benchmark::State& state)
{
    Context();
    SmallMeshes scene;
    scene.Draw();
    for (auto _ : state)
        scene.Draw();
    state.counters["meshes"] = static_cast<double>(scene.meshes.size());
    state.counters["ns_per_geometry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(scene.meshes.size()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenGLDrawScene)->Unit(benchmark::kMillisecond);

void BM_PlainGlLoop(benchmark::State& state)
{
    Context();
    SmallMeshes scene;
    Light* light = scene.root->GetLightAt(0);
    // The world matrices, column-major, and the light as the renderer sends it.
    std::vector<std::array<GLfloat, 16>> worlds;
    for (TriMesh* mesh : scene.meshes)
    {
        std::array<GLfloat, 16> m{};
        const Matrix3f& r = mesh->world.GetRotate();
        const Vector3f& s = mesh->world.GetScale();
        const float scale[3] = {s.x, s.y, s.z};
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                m[4 * c + row] = r(row, c) * scale[c];
        m[12] = mesh->world.GetTranslate().x;
        m[13] = mesh->world.GetTranslate().y;
        m[14] = mesh->world.GetTranslate().z;
        m[15] = 1.0f;
        worlds.push_back(m);
    }
    const Vector3f d = light->world.GetRotate().GetColumn(0);
    const GLfloat position[4] = {-d.x, -d.y, -d.z, 0.0f};
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat spot[3] = {0.0f, 0.0f, -1.0f};
    scene.renderer.SetCamera(scene.camera);

    for (auto _ : state)
    {
        scene.renderer.ApplyCamera();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, Width, Height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        for (std::size_t i = 0; i < scene.meshes.size(); ++i)
        {
            TriMesh* mesh = scene.meshes[i];
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
            glLightfv(GL_LIGHT0, GL_SPECULAR, black);
            glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.0f);
            glLightfv(GL_LIGHT0, GL_POSITION, position);
            glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
            glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spot);
            glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0.0f);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, mesh->GetVertices()->GetData());
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0, mesh->GetNormals()->GetData());
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glMultMatrixf(worlds[i].data());
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, mesh->GetIndices()->GetData());
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
        }
        glFinish();
    }
    scene.renderer.EndScene();
    state.counters["ns_per_geometry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(scene.meshes.size()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainGlLoop)->Unit(benchmark::kMillisecond);

float Hills(float x, float y)
{
    return 0.3f * std::sin(2.0f * x) * std::cos(2.0f * y);
}

void BM_LitMesh100k(benchmark::State& state)
{
    Context();
    // 224 x 224 cells, two triangles each: 100,352 triangles.
    constexpr int Cells = 224;
    constexpr int Side = Cells + 1;
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * Side * Side));
    for (int j = 0; j < Side; ++j)
    {
        for (int i = 0; i < Side; ++i)
        {
            const float x = -2.0f + 4.0f * static_cast<float>(i) / Cells;
            const float y = -1.5f + 3.0f * static_cast<float>(j) / Cells;
            points[j * Side + i] = Vector3f(x, y, Hills(x, y));
        }
    }
    constexpr int Count = Cells * Cells * 6;
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * Count));
    int k = 0;
    for (int j = 0; j < Cells; ++j)
    {
        for (int i = 0; i < Cells; ++i)
        {
            const int a = j * Side + i;
            const int quad[6] = {a, a + 1, a + Side + 1, a, a + Side + 1, a + Side};
            for (int q : quad)
                indices[k++] = q;
        }
    }
    Pointer<Node> root(new Node(1, 1));
    root->AttachLight(MakeLight());
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(Side * Side, points, 2), new IntArray(Count, indices, 2), true, false));
    mesh->GetNormals()->SetUsage(2);
    root->AttachChild(mesh);
    root->UpdateRenderStateStacks(nullptr, nullptr);
    root->UpdateTransformsAndBounds(0.0, true);

    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetFrustum(-0.5f, 0.5f, -0.375f, 0.375f, 1.0f, 100.0f);
    camera->SetLocation(Vector3f(0.0f, 0.0f, 4.0f));
    camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
    camera->UpdateTransformsAndBounds(0.0, true);

    FmTest::TestGlRenderer renderer(Width, Height);
    renderer.InitializeState();
    root->SelectEffect(&renderer, 0);
    auto frame = [&] {
        if (renderer.SetCamera(camera))
        {
            renderer.ClearBuffers();
            renderer.DrawScene(root);
            renderer.EndScene();
        }
        glFinish();
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = Count / 3;
    // The arrays go before the renderer, while its buffers still exist.
    root = nullptr;
    mesh = nullptr;
}
BENCHMARK(BM_LitMesh100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
