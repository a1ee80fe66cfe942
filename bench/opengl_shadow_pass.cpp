// The OpenGL shadow-map pass on Mesa's software rasteriser, headless
// (1280 x 720 pbuffer): a lit, textured terrain of 100,352 triangles named
// "trackShape" with a few hundred casting blocks on it,
// - BM_FrameWithShadowMap: drawn under a shadow-map effect with a
//   1024 x 1024 map: the casters into the map from the light, then the
//   scene with the map projected onto the terrain;
// - BM_FrameWithoutShadowMap: the same frame without the effect.
// The goal: the frame with the shadow map costs at most twice the frame
// without it. Frames per second as items_per_second, by the clock (the
// rasteriser works on threads of its own).
#include "bench/HeadlessFrame.h"
#include "engine/effects/ShadowMapEffect.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/ShadowState.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "tests/engine/renderers/opengl/TestGlRenderer.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace
{

using namespace Fm3;

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int MapSide = 1024;
constexpr int Cells = 224;
// Blocks along each side of the square field: 16 x 16 = 256 casters.
constexpr int Blocks = 16;

// Must be called before a renderer is made, since OpenGL calls need a current context. RunFrames
// calls it for that effect and drops the result.
EglContext& Context()
{
    return FmBench::HeadlessContext(Width, Height);
}

// The height of the ground, between -0.4 and 0.4. MakeTerrain and MakeBlock both use it, so the
// blocks follow the surface.
float Hills(float x, float z)
{
    return 0.4f * std::sin(0.3f * x) * std::cos(0.25f * z);
}

Texture* MakeChecker()
{
    auto* image = new Image(Image::RGB8, 8, 8, 1, "ground.mif");
    auto* data = static_cast<std::uint8_t*>(SystemCalls::Allocate(8 * 8 * 3));
    for (int i = 0; i < 64; ++i)
    {
        // The sum of column and row picks the grey: texel 0 gives 180, texel 1 gives 230, and
        // texel 8, the start of the next row, gives 230 again.
        const std::uint8_t c = ((i % 8 + i / 8) % 2) ? 230 : 180;
        data[3 * i] = data[3 * i + 1] = data[3 * i + 2] = c;
    }
    image->SetLevelData(0, data);
    auto* texture = new Texture(image);
    texture->SetApplyMode(2);
    return texture;
}

// The terrain over [-30, 30]^2, 224 x 224 cells of two triangles.
TriMesh* MakeTerrain(TextureEffect* effect)
{
    // One more point than cells along each side: 225 x 225 = 50,625 vertices.
    constexpr int Side = Cells + 1;
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * Side * Side));
    auto* uvs = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * Side * Side));
    for (int j = 0; j < Side; ++j)
    {
        for (int i = 0; i < Side; ++i)
        {
            // Column 0 lies at -30, column 112 at 0 and column 224 at 30.
            const float x = -30.0f + 60.0f * static_cast<float>(i) / Cells;
            const float z = -30.0f + 60.0f * static_cast<float>(j) / Cells;
            points[j * Side + i] = Vector3f(x, Hills(x, z), z);
            // One texture unit spans 8 cells, so each texel of the 8 x 8 checker covers one cell.
            // The last column has coordinate 28.
            uvs[j * Side + i] = Vector2f(static_cast<float>(i) / 8.0f, static_cast<float>(j) / 8.0f);
        }
    }
    constexpr int Count = Cells * Cells * 6;
    // The corner order sets the winding, and with it the side that the faces and their normals
    // point to. The terrain is seen and lit from above, so keep the order when changing the grid.
    std::int32_t* indices = FmBench::MakeGridIndices(Cells, {0, 2, 3, 0, 3, 1});
    effect->AppendTextureCoordinates(new Vector2fArray(Side * Side, uvs, 2));
    auto* mesh =
        new TriMesh(new Vector3fArray(Side * Side, points, 2), new IntArray(Count, indices, 2), true, false);
    mesh->GetNormals()->SetUsage(2);
    mesh->SetName("trackShape");
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    return mesh;
}

// A block of five faces (no bottom) standing on the terrain at (x, z).
TriMesh* MakeBlock(float x, float z, TextureEffect* effect)
{
    // The base is sunk by 0.2 so that no corner hangs in the air on a slope. From the centre to a
    // corner the ground changes by at most 0.6 x 0.12 + 0.6 x 0.1 = 0.132.
    const float y0 = Hills(x, z) - 0.2f;
    const float y1 = y0 + 2.0f;
    const float s = 0.6f;
    // Corners 0 to 3 go round the base and 4 to 7 go round the top in the same order, so corner n
    // + 4 is right above corner n.
    const Vector3f c[8] = {Vector3f(x - s, y0, z - s), Vector3f(x + s, y0, z - s), Vector3f(x + s, y0, z + s),
                           Vector3f(x - s, y0, z + s), Vector3f(x - s, y1, z - s), Vector3f(x + s, y1, z - s),
                           Vector3f(x + s, y1, z + s), Vector3f(x - s, y1, z + s)};
    // Each face lists its corners counter-clockwise as seen from outside: four sides, then the
    // top.
    const int faces[5][4] = {{3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}, {0, 3, 7, 4}, {7, 6, 5, 4}};
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * 20));
    auto* uvs = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * 20));
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 30));
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    for (int f = 0; f < 5; ++f)
    {
        for (int v = 0; v < 4; ++v)
        {
            // Faces do not share vertices, which gives 5 x 4 = 20 of them, so each face can carry
            // the full texture square.
            points[4 * f + v] = c[faces[f][v]];
            uvs[4 * f + v] = corners[v];
        }
        // Splits the quad along its first diagonal. Face 1 gives 4, 5, 6 and 4, 6, 7.
        const int tri[6] = {4 * f, 4 * f + 1, 4 * f + 2, 4 * f, 4 * f + 2, 4 * f + 3};
        for (int t = 0; t < 6; ++t)
            indices[6 * f + t] = tri[t];
    }
    // The block needs an effect of its own for its 20 texture coordinates, but it shares the
    // terrain's texture. That texture must already be in the passed effect.
    auto* blockEffect = new TextureEffect;
    blockEffect->AppendTexture(effect->GetTexture(0));
    blockEffect->AppendTextureCoordinates(new Vector2fArray(20, uvs, 2));
    auto* mesh = new TriMesh(new Vector3fArray(20, points, 2), new IntArray(30, indices, 2), true, false);
    mesh->GetNormals()->SetUsage(2);
    mesh->AttachEffect(blockEffect);
    mesh->SetActiveEffect(blockEffect);
    // Marks the block as a caster; the terrain gets no such state. It has to be set before the
    // constructor updates the render state stacks.
    auto* casts = new ShadowState;
    casts->castsShadow = true;
    mesh->SetGlobalState(casts);
    return mesh;
}

// Builds the same terrain, blocks, light and camera for both benchmarks; only the shadow-map
// effect and its texture depend on the flag, so the difference in time is the cost of the effect.
struct ShadowScene
{
    explicit ShadowScene(bool withShadowMap)
        : manager(new TextureManager), renderer(Width, Height, manager), root(new Node(1, 1)),
          node(new Node(Blocks * Blocks + 1, 1)), camera(new PerspectiveCamera)
    {
        renderer.InitializeState();
        auto* light = new Light(Light::Directional);
        light->SetDirection(Vector3f(0.42f, -0.8f, 0.42f));
        light->SetDiffuse(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        light->SetAmbient(ColorRGBA(0.3f, 0.3f, 0.3f, 1.0f));
        light->UpdateTransformsAndBounds(-DBL_MAX, true);
        root->AttachLight(light);

        ground = MakeChecker();
        auto* terrainEffect = new TextureEffect;
        terrainEffect->AppendTexture(ground);
        node->AttachChild(MakeTerrain(terrainEffect));
        for (int i = 0; i < Blocks; ++i)
        {
            // Centres run from -24 to -24 + 3.2 x 15 = 24, inside the terrain. Blocks are 1.2
            // wide, which leaves gaps of 2 between them.
            for (int j = 0; j < Blocks; ++j)
                node->AttachChild(MakeBlock(-24.0f + 3.2f * i, -24.0f + 3.2f * j, terrainEffect));
        }
        // The textures are bound to the manager before the single LoadTexture call below, the map
        // as well when there is one.
        manager->Bind(ground);
        if (withShadowMap)
        {
            map = new Texture;
            map->SetRenderTargetFormat(MapSide, MapSide, 0, 0);
            map->SetCoordinateGeneration(4);
            map->SetApplyMode(2);
            map->SetWrap(3, 3);
            auto* effect = new ShadowMapEffect;
            effect->SetShadowTexture(map);
            effect->SetLight(light);
            effect->SetCasterColor(ColorRGB(0.4f, 0.4f, 0.45f));
            // The effect sits on the node that holds both terrain and blocks, so it covers casters
            // and receiver alike.
            node->AttachEffect(effect);
            node->SetActiveEffect(effect);
            manager->Bind(map);
        }
        manager->LoadTexture();
        root->AttachChild(node);
        // Runs after the whole tree is joined, so that the light at the root and the states of the
        // blocks are taken in.
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);

        // A race camera: 2 above the ground, looking down the slope.
        camera->SetFrustum(-0.7f, 0.7f, -0.39f, 0.39f, 0.5f, 1000.0f);
        // Scales both axes to length 1, as 1 + 0.3 x 0.3 = 1.09 is their squared length without
        // it. Up and view direction stay at right angles: -0.3k x k + 0.3k x k = 0.
        const float k = 1.0f / std::sqrt(1.0f + 0.3f * 0.3f);
        camera->SetLocation(Vector3f(0.0f, 3.0f, 26.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, k, -0.3f * k),
                        Vector3f(0.0f, -0.3f * k, -k));
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    ~ShadowScene()
    {
        // The arrays and textures go before the renderer, while its buffers
        // still exist.
        root = nullptr;
        // The root and this pointer both refer to the node, so both must let go before the meshes
        // below it can be freed.
        node = nullptr;
        map = nullptr;
        ground = nullptr;
    }

    void Frame() { FmBench::DrawFrame(renderer, camera, root); }

    // Declared before the renderer because members are initialised in this order and the
    // renderer's constructor takes the manager.
    TextureManager* manager;
    FmTest::TestGlRenderer renderer;
    Pointer<Node> root;
    Pointer<Node> node;
    Pointer<PerspectiveCamera> camera;
    Pointer<Texture> ground;
    Pointer<Texture> map;
};

void RunFrames(benchmark::State& state, bool withShadowMap)
{
    Context();
    ShadowScene scene(withShadowMap);
    // One frame outside the timing takes the first-use work, so the loop measures repeated frames.
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations());
    // 100,352 for the terrain plus 256 x 10 for the blocks: 102,912. This is the size of the
    // scene; the casters' extra drawing into the map is not added.
    state.counters["triangles"] = Cells * Cells * 2 + Blocks * Blocks * 10;
}

void BM_FrameWithoutShadowMap(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_FrameWithoutShadowMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameWithShadowMap(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_FrameWithShadowMap)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
