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
#include "bench/HeadlessFrame.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using namespace Fm3;

constexpr int Width = 640;
constexpr int Height = 480;

// The headless context of the whole run, made on first use.
EglContext& Context()
{
    return FmBench::HeadlessContext(Width, Height);
}

// The scene of bench/draw_frame.cpp with a light at the root, and the
// renderer that draws it.
struct SmallMeshes : FmBench::SmallMeshes
{
    SmallMeshes() : FmBench::SmallMeshes(1), renderer(Width, Height)
    {
        renderer.InitializeState();
        root->SelectEffect(&renderer, 0);
    }

    void Draw() { FmBench::SmallMeshes::Draw(renderer); }

    FmTest::TestGlRenderer renderer;
};

void BM_OpenGLDrawScene(benchmark::State& state)
{
    Context();
    SmallMeshes scene;
    scene.Draw();
    for (auto _ : state)
        scene.Draw();
    state.counters["meshes"] = static_cast<double>(scene.meshes.size());
    FmBench::CountPerGeometry(state, scene.meshes.size());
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
    FmBench::CountPerGeometry(state, scene.meshes.size());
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
    std::int32_t* indices = FmBench::MakeGridIndices(Cells, {0, 1, 3, 0, 3, 2});
    Pointer<Node> root(new Node(1, 1));
    root->AttachLight(FmBench::MakeLight());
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
    FmBench::DrawFrame(renderer, camera, root);
    for (auto _ : state)
        FmBench::DrawFrame(renderer, camera, root);
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = Count / 3;
    // The arrays go before the renderer, while its buffers still exist.
    root = nullptr;
    mesh = nullptr;
}
BENCHMARK(BM_LitMesh100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
