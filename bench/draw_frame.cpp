// One frame of a generated scene on the null renderer: 10000 nodes (a root,
// 99 groups of 100 leaf nodes) and 5000 triangle meshes spread evenly over
// the leaves, all inside the camera's view. A frame is the world update of
// the moved root, the camera, the culling walk and the draw path of every
// mesh (state cache, statistics sections and the back-end calls, which do
// nothing here). The parts are also timed alone.
//
// The counter lock_round_trips counts, per frame, the entries into the global
// object lock that every reference-count change takes: the benchmark
// interposes the mutex lock of the C library and counts the calls on that
// one lock.
#include "engine/foundation/core/GlobalLock.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdint>

namespace
{

using MutexLock = int (*)(pthread_mutex_t*);
MutexLock libraryLock = nullptr;
pthread_mutex_t* countedLock = nullptr;
bool findingLock = false;
std::int64_t lockEntries = 0;

} // namespace

// Every pthread mutex lock of this program comes here first; only the main
// thread takes the global lock while the frames run.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    if (findingLock)
    {
        countedLock = mutex;
        findingLock = false;
    }
    else if (mutex == countedLock)
    {
        ++lockEntries;
    }
    if (!libraryLock)
        libraryLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return libraryLock(mutex);
}

namespace
{

constexpr int Groups = 99;
constexpr int LeavesPerGroup = 100;
constexpr int Leaves = Groups * LeavesPerGroup;
constexpr int Meshes = 5000;

void FindGlobalLock()
{
    findingLock = true;
    Fm3::EnterGlobalLock();
    Fm3::LeaveGlobalLock();
    findingLock = false;
}

Fm3::TriMesh* MakeTriangle()
{
    auto* points = static_cast<Fm3::Vector3f*>(Fm3::System::Allocate(3 * sizeof(Fm3::Vector3f)));
    points[0] = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
    points[1] = Fm3::Vector3f(0.5f, 0.0f, 0.0f);
    points[2] = Fm3::Vector3f(0.0f, 0.5f, 0.0f);
    auto* indices = static_cast<std::int32_t*>(Fm3::System::Allocate(3 * sizeof(std::int32_t)));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    return new Fm3::TriMesh(new Fm3::Vector3fArray(3, points, 1), new Fm3::IntArray(3, indices, 1), true,
                            false);
}

// Counts what reaches the device: one DrawElements per drawn mesh.
class CountingRenderer : public Fm3::NullRenderer
{
public:
    CountingRenderer() : NullRenderer(new Fm3::TextureManager) {}
    void DrawElements() override { ++drawn; }
    std::int64_t drawn = 0;
};

struct Scene
{
    Scene() : root(new Fm3::Node(Groups, 1)), camera(new Fm3::PerspectiveCamera)
    {
        int leaf = 0;
        for (int g = 0; g < Groups; ++g)
        {
            Fm3::Pointer<Fm3::Node> group(new Fm3::Node(LeavesPerGroup, 1));
            group->local.SetTranslate(Fm3::Vector3f(static_cast<float>(g % 11) * 8.0f - 40.0f,
                                                    static_cast<float>(g / 11) * 8.0f - 36.0f, 0.0f));
            for (int i = 0; i < LeavesPerGroup; ++i, ++leaf)
            {
                Fm3::Pointer<Fm3::Node> node(new Fm3::Node(1, 1));
                node->local.SetTranslate(Fm3::Vector3f(static_cast<float>(i % 10) * 0.7f,
                                                       static_cast<float>(i / 10) * 0.7f,
                                                       -static_cast<float>(i)));
                // Exactly Meshes leaves, evenly spread, hold a mesh.
                if ((leaf * Meshes) / Leaves != ((leaf + 1) * Meshes) / Leaves)
                {
                    node->AttachChild(MakeTriangle());
                    ++meshes;
                }
                group->AttachChild(node);
            }
            root->AttachChild(group);
        }
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);
        camera->SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 10000.0f);
        camera->SetLocation(Fm3::Vector3f(0.0f, 0.0f, 100.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
        FindGlobalLock();
    }

    void WorldUpdate()
    {
        time += 0.01;
        root->local.SetTranslate(Fm3::Vector3f(static_cast<float>(time) * 0.001f, 0.0f, 0.0f));
        root->UpdateTransformsAndBounds(time, true);
    }

    void Draw()
    {
        if (renderer.SetCamera(camera))
        {
            renderer.ClearBuffers();
            renderer.DrawScene(root);
            renderer.EndScene();
        }
        renderer.DisplayBackBuffer();
    }

    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::PerspectiveCamera> camera;
    CountingRenderer renderer;
    double time = 0.0;
    int meshes = 0;
};

void Report(benchmark::State& state, std::int64_t entries)
{
    state.counters["lock_round_trips"] =
        benchmark::Counter(static_cast<double>(entries) / static_cast<double>(state.iterations()));
}

void BM_DrawFrame(benchmark::State& state)
{
    Scene scene;
    scene.Draw();
    const std::int64_t before = lockEntries;
    for (auto _ : state)
    {
        scene.WorldUpdate();
        scene.Draw();
    }
    Report(state, lockEntries - before);
    state.counters["meshes"] = scene.meshes;
    state.counters["drawn"] = benchmark::Counter(static_cast<double>(scene.renderer.drawn) /
                                                 static_cast<double>(state.iterations() + 1));
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond);

void BM_WorldUpdateOnly(benchmark::State& state)
{
    Scene scene;
    const std::int64_t before = lockEntries;
    for (auto _ : state)
        scene.WorldUpdate();
    Report(state, lockEntries - before);
}
BENCHMARK(BM_WorldUpdateOnly)->Unit(benchmark::kMicrosecond);

void BM_CullAndDrawOnly(benchmark::State& state)
{
    Scene scene;
    scene.Draw();
    const std::int64_t before = lockEntries;
    for (auto _ : state)
        scene.Draw();
    Report(state, lockEntries - before);
}
BENCHMARK(BM_CullAndDrawOnly)->Unit(benchmark::kMicrosecond);

} // namespace
