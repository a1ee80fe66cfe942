#pragma once

// The frame set-up of the renderer benchmarks on Mesa's software rasteriser:
// the headless context of the run with the default render states, the frame
// a renderer draws of a scene, and the scene of bench/draw_frame.cpp (99
// groups of 100 leaf nodes, 5000 small triangle meshes spread evenly over
// the leaves) with a directional light at its root.

#include "compat/gl/EglContext.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "tests/engine/scene/DefaultStates.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace FmBench
{

// The headless context of the whole run (a pbuffer of the size the first call
// gives), made on first use with the OpenGL entry points loaded and the
// default states installed; then, once, whatever else the benchmark needs
// installed on it. No context ends the run.
inline Fm3::EglContext& HeadlessContext(int width, int height, void (*thenInstall)() = nullptr)
{
    static std::unique_ptr<Fm3::EglContext> context = [&] {
        std::string error;
        auto made = Fm3::EglContext::Create(Fm3::GlTarget::Pbuffer, width, height, {}, error);
        if (!made)
        {
            std::fprintf(stderr, "no headless context: %s\n", error.c_str());
            std::exit(1);
        }
        Fm3::LoadGlExtensions();
        SceneTesting::InstallDefaultStates();
        if (thenInstall)
            thenInstall();
        return made;
    }();
    return *context;
}

// One frame: the scene under the camera, drawn to the end.
inline void DrawFrame(Fm3::Renderer& renderer, Fm3::Camera* camera, Fm3::Spatial* root)
{
    if (renderer.SetCamera(camera))
    {
        renderer.ClearBuffers();
        renderer.DrawScene(root);
        renderer.EndScene();
    }
    glFinish();
}

// The counter ns_per_geometry: the time of a frame over the meshes it draws.
inline void CountPerGeometry(benchmark::State& state, std::size_t meshes)
{
    state.counters["ns_per_geometry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(meshes) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The indices of a grid of cells x cells square cells on (cells + 1) rows of
// (cells + 1) vertices, two triangles a cell, each cell's six corners in the
// given order (0 the cell's first vertex, 1 the next in its row, 2 and 3 the
// same in the next row).
inline std::int32_t* MakeGridIndices(int cells, const int (&order)[6])
{
    const int side = cells + 1;
    auto* indices = static_cast<std::int32_t*>(
        Fm3::SystemCalls::Allocate(sizeof(std::int32_t) * static_cast<std::size_t>(cells * cells * 6)));
    int k = 0;
    for (int j = 0; j < cells; ++j)
    {
        for (int i = 0; i < cells; ++i)
        {
            const int a = j * side + i;
            const int corners[4] = {a, a + 1, a + side, a + side + 1};
            for (int c : order)
                indices[k++] = corners[c];
        }
    }
    return indices;
}

constexpr int Groups = 99;
constexpr int LeavesPerGroup = 100;
constexpr int Leaves = Groups * LeavesPerGroup;
constexpr int Meshes = 5000;

// A small triangle whose vertices, indices and normals have the given usage.
inline Fm3::TriMesh* MakeTriangle(int usage)
{
    using namespace Fm3;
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

// A white directional light with a little ambient, shining down and away.
inline Fm3::Light* MakeLight()
{
    using namespace Fm3;
    auto* light = new Light(Light::Directional);
    light->SetAxes(Vector3f(0.0f, -0.6f, -0.8f), Vector3f(0.0f, 0.8f, -0.6f), Vector3f(1.0f, 0.0f, 0.0f));
    light->SetDiffuse(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetAmbient(ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f));
    return light;
}

// The scene of bench/draw_frame.cpp with a light at the root, its meshes'
// arrays of the given usage, all in view of the camera.
struct SmallMeshes
{
    explicit SmallMeshes(int usage) : root(new Fm3::Node(Groups, 1)), camera(new Fm3::PerspectiveCamera)
    {
        using namespace Fm3;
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

    void Draw(Fm3::Renderer& renderer) { DrawFrame(renderer, camera, root); }

    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::PerspectiveCamera> camera;
    std::vector<Fm3::TriMesh*> meshes;
};

} // namespace FmBench
