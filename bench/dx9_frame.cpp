// The Direct3D 9 renderer on the drawing device (our Direct3D 9 layer over
// OpenGL) against the OpenGL renderer, both on Mesa's software rasteriser
// in the same headless context (640 x 480 pbuffer), one run:
// - BM_OpenGLFrame: the frame of bench/draw_frame.cpp (5000 small triangle
//   meshes under 10000 nodes, one directional light) drawn by the OpenGL
//   renderer through Renderer::DrawScene.
// - BM_Dx9Frame/1 and /2: the same frame drawn by the Direct3D 9 renderer
//   through its array path, the meshes' arrays dynamic (usage 1: each
//   buffer filled once a frame with a discarding lock) or static (usage 2:
//   filled once, kept in a buffer object).
// The counter ns_per_geometry is the frame time over the meshes; the
// difference between the two renderers' figures is the layer's overhead per
// geometry.
#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/drawing/GlDirect3D.h"
#include "compat/gl/EglContext.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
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
        GlDirect3D::Install();
        return made;
    }();
    return *context;
}

// The device window of a device that draws into the current context.
class HeadlessWindow : public DeviceWindow
{
public:
    void Show() override {}
    void Activate() override {}
    bool GetRect(RECT& rect) override
    {
        rect = RECT{0, 0, Width, Height};
        return true;
    }
    void Place(const RECT&) override {}
};

TriMesh* MakeTriangle(int usage)
{
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
    points[0] = Vector3f(0.0f, 0.0f, 0.0f);
    points[1] = Vector3f(0.5f, 0.0f, 0.0f);
    points[2] = Vector3f(0.0f, 0.5f, 0.0f);
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    auto* mesh = new TriMesh(new Vector3fArray(3, points, usage), new IntArray(3, indices, usage), true, false);
    mesh->GetNormals()->SetUsage(usage);
    return mesh;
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
    explicit SmallMeshes(int usage) : root(new Node(Groups, 1)), camera(new PerspectiveCamera)
    {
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
                    TriMesh* mesh = MakeTriangle(usage);
                    meshes.push_back(mesh);
                    node->AttachChild(mesh);
                }
                group->AttachChild(node);
            }
            root->AttachChild(group);
        }
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);
        camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10000.0f);
        camera->SetLocation(Vector3f(0.0f, 0.0f, 100.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    void Draw(Renderer& renderer)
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
    std::vector<TriMesh*> meshes;
};

void Count(benchmark::State& state, const SmallMeshes& scene)
{
    state.counters["meshes"] = static_cast<double>(scene.meshes.size());
    state.counters["ns_per_geometry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(scene.meshes.size()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OpenGLFrame(benchmark::State& state)
{
    Context();
    SmallMeshes scene(1);
    FmTest::TestGlRenderer renderer(Width, Height);
    renderer.InitializeState();
    scene.root->SelectEffect(&renderer, 0);
    scene.Draw(renderer);
    scene.Draw(renderer);
    for (auto _ : state)
        scene.Draw(renderer);
    Count(state, scene);
}
BENCHMARK(BM_OpenGLFrame)->Unit(benchmark::kMillisecond);

void BM_Dx9Frame(benchmark::State& state)
{
    Context();
    SmallMeshes scene(static_cast<int>(state.range(0)));
    HeadlessWindow window;
    Dx9Renderer renderer(&window, RendererSettings{}, Width, Height, nullptr, false);
    if (!renderer.IsDeviceReady())
    {
        state.SkipWithError("no drawing device");
        return;
    }
    scene.root->SelectEffect(&renderer, 0);
    // Two frames first: static data moves into buffer objects on its second
    // draw.
    scene.Draw(renderer);
    scene.Draw(renderer);
    for (auto _ : state)
        scene.Draw(renderer);
    Count(state, scene);
    state.counters["vertex_buffers"] = renderer.GetVertexBufferCount();
}
BENCHMARK(BM_Dx9Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
