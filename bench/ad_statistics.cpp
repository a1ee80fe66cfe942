// One race frame of the advertising statistics: AdStatistics::Update over
// 200 ad rectangles of ten race ads in five groups, seen through a camera
// at 60 frames per second: 50 rectangles wholly in view (measured and
// counted), 50 across the side planes of the view (clipped polygons), 50
// behind the camera (culled by the frustum) and 50 beyond the distance
// limit. Budget: 0.2 ms per frame.
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/StaticImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/app/ads/AdRectangle.h"
#include "game/app/ads/GameAdStatistics.h"
#include "game/app/ads/RaceAd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

constexpr int RaceAds = 10;
constexpr int RectanglesPerKind = 50;
constexpr double FrameTime = 1.0 / 60.0;
constexpr float WholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// A 2 x 2 quad facing +z around the centre, showing the texture whole.
Pointer<TriMesh> Quad(Texture* texture, const Vector3f& centre)
{
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * 4));
    auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * 4));
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
    {
        points[i] = Vector3f(centre.x + corners[i][0], centre.y + corners[i][1], centre.z);
        // Turns y over so that v runs down the quad: corner (-1, 1) gives uv (0, 0) and corner (1,
        // -1) gives (1, 1).
        uv[i] = Vector2f((corners[i][0] + 1.0f) / 2.0f, (1.0f - corners[i][1]) / 2.0f);
    }
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 6));
    // Both triangles run counterclockwise as seen from +z, which gives them normals along +z:
    // corners 0, 2, 1 are top left, bottom right, top right.
    const std::int32_t order[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i)
        indices[i] = order[i];
    Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(4, points), new IntArray(6, indices), false, false));
    Pointer<Effect> effect(new Effect());
    effect->AppendTexture(texture);
    effect->AppendTextureCoordinates(new Vector2fArray(4, uv));
    mesh->AttachEffect(effect);
    return mesh;
}

// Builds the scene once, runs one update at time 0 and sorts the measured rectangles into whole
// and clipped, so that the benchmark can check the mix before timing it. Frame then only advances
// the clock and updates.
class AdFrame
{
public:
    AdFrame() : root(new Node()), camera(new PerspectiveCamera()), renderer(new TextureManager())
    {
        // 90 degrees across: at depth d the view spans x from -d to d.
        camera->SetFrustum(-1.0f, 1.0f, -0.75f, 0.75f, 1.0f, 1000.0f);
        camera->UpdateTransformsAndBounds(0.0, true);
        for (int a = 0; a < RaceAds; ++a)
        {
            Pointer<StaticImageDefinition> image(new StaticImageDefinition());
            // AddRaceAd below is given the same names, ad0.dds to ad9.dds; keep the two in step,
            // as nothing else here links an ad to its texture.
            image->SetName(("ad" + std::to_string(a) + ".dds").c_str());
            textures.emplace_back(new Texture(image));
            renderer.GetTextureManager()->Bind(textures.back());
        }
        for (int i = 0; i < RectanglesPerKind; ++i)
        {
            // Deals 50 quads of each kind over 10 textures, so each texture shows on 5 of a kind
            // and 20 in all.
            Texture* texture = textures[i % RaceAds];
            const float depth = 20.0f + static_cast<float>(i);
            const float side = i % 2 == 0 ? 1.0f : -1.0f;
            const float y = static_cast<float>(i % 5) - 2.0f;
            // In view whole: at depth 20 the quad covers x from 9 to 11 where the view reaches 20,
            // and y stays within 3 of the axis where the view reaches 15.
            root->AttachChild(Quad(texture, Vector3f(side * depth * 0.5f, y, -depth)));
            // Centred on the side plane itself: at depth 20 it covers x from 19 to 21 and the view
            // ends at 20, so half of it is cut off.
            root->AttachChild(Quad(texture, Vector3f(side * depth, y, -depth)));
            root->AttachChild(Quad(texture, Vector3f(side * depth * 0.5f, y, depth)));
            // These lie 340 to 389 away, nearer than the far plane at 1000 and well inside the
            // side planes, so it is the distance limit and not the frustum that rules them out.
            root->AttachChild(Quad(texture, Vector3f(side * 10.0f, y, -320.0f - depth)));
        }
        root->UpdateTransformsAndBounds(0.0, true);
        statistics.SetScene(root, &renderer);
        for (int a = 0; a < RaceAds; ++a)
        {
            // Ads a and a + 5 share a group, so each of the five holds two.
            statistics.AddRaceAd(a % 5, a, ("ad" + std::to_string(a) + ".dds").c_str(), WholeTexture);
            statistics.SetGroupName(a % 5, "group");
        }
        statistics.Update(camera, time);
        for (int a = 0; a < statistics.GetRaceAdCount(); ++a)
        {
            for (int r = 0; r < statistics.GetRaceAd(a)->GetRectangleCount(); ++r)
            {
                float size = 0.0f;
                float part = 0.0f;
                const bool visible = statistics.GetRaceAd(a)->GetRectangle(r)->Measure(size, part);
                ++rectangles;
                // Rectangles that are not visible, behind the camera or too far away, add to
                // neither count.
                if (visible && part >= 1.0f)
                    ++whole;
                else if (visible)
                    ++clipped;
            }
        }
    }

    void Frame()
    {
        time += FrameTime;
        statistics.Update(camera, time);
    }

    Pointer<Node> root;
    Pointer<PerspectiveCamera> camera;
    std::vector<Pointer<Texture>> textures;
    NullRenderer renderer;
    // Holds on to the scene through SetScene with the address of renderer, so it is declared after
    // renderer and destroyed first.
    GameAdStatistics statistics;
    int rectangles = 0;
    // In view whole, and partly (clipped).
    int whole = 0;
    int clipped = 0;
    double time = 0.0;
};

void BM_AdStatisticsUpdate(benchmark::State& state)
{
    AdFrame frame;
    // Without this check a scene that lost rectangles would merely look faster. Expected are 4 x
    // 50 = 200 in all, 50 whole and 50 clipped.
    if (frame.rectangles != 4 * RectanglesPerKind || frame.whole != RectanglesPerKind ||
        frame.clipped != RectanglesPerKind)
    {
        state.SkipWithError("the scene does not hold 200 rectangles, 50 in view and 50 partly");
        return;
    }
    for (auto _ : state)
        frame.Frame();
    state.counters["rectangles"] = frame.rectangles;
}
BENCHMARK(BM_AdStatisticsUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
