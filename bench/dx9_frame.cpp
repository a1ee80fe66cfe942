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
// geometry. allocations_per_frame counts the heap allocations of a frame
// (the driver's included).
#include "bench/CountedAllocations.h"
#include "bench/HeadlessFrame.h"
#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/drawing/GlDirect3D.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace Fm3;

constexpr int Width = 640;
constexpr int Height = 480;

// The headless context with the drawing device installed as the layer's
// factory.
EglContext& Context()
{
    return FmBench::HeadlessContext(Width, Height, &GlDirect3D::Install);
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

// Two frames first (static data moves into buffer objects on its second
// draw), then the timed frames.
void RunFrames(benchmark::State& state, FmBench::SmallMeshes& scene, Renderer& renderer)
{
    scene.root->SelectEffect(&renderer, 0);
    scene.Draw(renderer);
    scene.Draw(renderer);
    const long before = allocations.load();
    for (auto _ : state)
        scene.Draw(renderer);
    state.counters["allocations_per_frame"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                                 benchmark::Counter::kAvgIterations);
    state.counters["meshes"] = static_cast<double>(scene.meshes.size());
    FmBench::CountPerGeometry(state, scene.meshes.size());
}

void BM_OpenGLFrame(benchmark::State& state)
{
    Context();
    FmBench::SmallMeshes scene(1);
    FmTest::TestGlRenderer renderer(Width, Height);
    renderer.InitializeState();
    RunFrames(state, scene, renderer);
}
BENCHMARK(BM_OpenGLFrame)->Unit(benchmark::kMillisecond);

void BM_Dx9Frame(benchmark::State& state)
{
    Context();
    FmBench::SmallMeshes scene(static_cast<int>(state.range(0)));
    HeadlessWindow window;
    Dx9Renderer renderer(&window, RendererSettings{}, Width, Height, nullptr, false);
    if (!renderer.IsDeviceReady())
    {
        state.SkipWithError("no drawing device");
        return;
    }
    RunFrames(state, scene, renderer);
    state.counters["vertex_buffers"] = renderer.GetVertexBufferCount();
}
BENCHMARK(BM_Dx9Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
