#include "tools/demodata/track/TrackSceneBuilder.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "tools/demodata/track/GeneratedMeshes.h"
#include "tools/demodata/track/Scenery.h"

#include <cstdint>
#include <string>

namespace DemoData
{

namespace
{

using namespace Fm3;

// A straight curve from (x, z0) to (x, z1), lifted above the slope.
Pointer<SegmentedCurvef> Line(const TrackLayout& layout, const char* name, float x, float z0, float z1, float lift)
{
    std::vector<Vector3f> points;
    const int count = 5;
    for (int i = 0; i < count; ++i)
    {
        const float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(count - 1);
        points.emplace_back(x, TrackSceneBuilder::Height(layout, x, z) + lift, z);
    }
    return MakeCurve(name, points);
}

} // namespace

float TrackSceneBuilder::Height(const TrackLayout& layout, float x, float z)
{
    return -layout.fall * z + 0.005f * x * x;
}

TrackScene TrackSceneBuilder::Build(const TrackLayout& layout)
{
    TrackScene scene;
    scene.root = new Node(16, 4);
    Node& root = *scene.root;
    root.SetName(String("gen"));

    auto height = [layout](float x, float z) { return Height(layout, x, z); };
    const int cellsX = static_cast<int>(layout.width / layout.cellSize);
    const int cellsZ = static_cast<int>(layout.length / layout.cellSize);
    const float x0 = -layout.width / 2.0f;
    Pointer<TriMesh> snow = MakeHeightField("trackShape", cellsX, cellsZ, layout.cellSize, height, x0, 0.0f);
    Scenery::TextureSnow(*snow, height, GroundFrame{x0, -x0, 0.0f, layout.length});
    root.AttachChild(snow);
    // A flat shelf left of the slope, above it at its top.
    const auto shelfHeight = [](float, float) { return 1.0f; };
    const float shelfX = x0 - 2.0f * layout.cellSize;
    Pointer<TriMesh> shelf = MakeHeightField("worldShape", 2, 2, layout.cellSize, shelfHeight, shelfX, 0.0f);
    Scenery::TextureSnow(*shelf, shelfHeight, GroundFrame{shelfX, x0, 0.0f, 2.0f * layout.cellSize});
    root.AttachChild(shelf);
    // The rectangle the pictures lie over, a helper that is never drawn (it
    // lies above the whole slope).
    Pointer<Node> invisible(new Node(1, 1));
    invisible->SetName(String("invisible"));
    invisible->AttachChild(
        MakeMesh("terrainMapShape",
                 {{x0, 0.0f, 0.0f}, {-x0, 0.0f, 0.0f}, {x0, 0.0f, layout.length}, {-x0, 0.0f, layout.length}},
                 {0, 2, 1, 1, 2, 3}));
    root.AttachChild(invisible);

    Pointer<Node> flags(new Node(2 * layout.gateCount, 2));
    flags->SetName(String("flags"));
    root.AttachChild(flags);
    const Pointer<Texture> red = MakeFlagTexture(true);
    const Pointer<Texture> blue = MakeFlagTexture(false);
    for (int g = 0; g < layout.gateCount; ++g)
    {
        const float z = layout.length * static_cast<float>(g + 1) / static_cast<float>(layout.gateCount + 2);
        Texture* texture = (g % 2 == 0 ? red : blue).Get();
        flags->AttachChild(
            MakeGateFlag("flag" + std::to_string(2 * g), Vector3f(5.0f, Height(layout, 5.0f, z), z), texture));
        flags->AttachChild(
            MakeGateFlag("flag" + std::to_string(2 * g + 1), Vector3f(-5.0f, Height(layout, -5.0f, z), z), texture));
    }

    // The map of the course the race screen shows, drawn in this order: the
    // slope, the course down its middle and the gates as bars in their
    // flags' colours; it lies 500 m below the slope, out of the race's view.
    const std::uint8_t groundColour[3] = {30, 55, 110};
    const std::uint8_t courseColour[3] = {225, 235, 250};
    const std::uint8_t gateColours[2][3] = {{230, 40, 40}, {40, 90, 240}};
    Pointer<Node> radar(new Node(2 + layout.gateCount, 1));
    radar->SetName(String("radar"));
    const auto flat = [&radar](const std::string& name, float xa, float xb, float za, float zb, Texture* texture)
    {
        Pointer<TriMesh> mesh =
            MakeMesh(name.c_str(), {{xa, 0.0f, za}, {xb, 0.0f, za}, {xa, 0.0f, zb}, {xb, 0.0f, zb}}, {0, 2, 1, 1, 2, 3});
        Scenery::ApplyPlanarTextures(*mesh, {Pointer<Texture>(texture)}, {0.5f});
        radar->AttachChild(mesh);
    };
    flat("radarShape", x0, -x0, 0.0f, layout.length, Scenery::ColourTexture("radar", groundColour));
    flat("radarPisteShape", -12.0f, 12.0f, 0.0f, layout.length, Scenery::ColourTexture("radar_piste", courseColour));
    const Pointer<Texture> gateTextures[2] = {Scenery::ColourTexture("radar_gate_red", gateColours[0]),
                                              Scenery::ColourTexture("radar_gate_blue", gateColours[1])};
    for (int g = 0; g < layout.gateCount; ++g)
    {
        const float z = layout.length * static_cast<float>(g + 1) / static_cast<float>(layout.gateCount + 2);
        flat("radarGate" + std::to_string(g) + "Shape", -5.0f, 5.0f, z - 4.0f, z + 4.0f, gateTextures[g % 2].Get());
    }
    radar->local.SetTranslate(Vector3f(0.0f, -500.0f, 0.0f));
    root.AttachChild(radar);

    AttachSkierNodes(root);

    // Two banners beside the slope: flat boards, one of them tilted.
    root.AttachChild(MakeMesh("bannersCollShape1",
                              {{22.0f, Height(layout, 22.0f, 60.0f), 60.0f},
                               {22.0f, Height(layout, 22.0f, 64.0f), 64.0f},
                               {22.0f, Height(layout, 22.0f, 60.0f) + 1.0f, 60.0f},
                               {22.0f, Height(layout, 22.0f, 64.0f) + 1.0f, 64.0f}},
                              {0, 1, 2, 2, 1, 3}));
    root.AttachChild(MakeBox("bannersCollShape2", Vector3f(-24.0f, Height(layout, -24.0f, 120.0f), 120.0f),
                             Vector3f(-23.8f, Height(layout, -24.0f, 120.0f) + 1.0f, 124.0f)));

    // The track down the middle of the slope, 1 m above it.
    std::vector<Vector3f> points;
    const int count = 9;
    for (int i = 0; i < count; ++i)
    {
        const float z = layout.length * static_cast<float>(i) / static_cast<float>(count - 1);
        points.emplace_back(0.0f, Height(layout, 0.0f, z) + 1.0f, z);
    }
    scene.curves.push_back(MakeCurve("trackCurveShape", points));
    // The finish curve runs on from the end of the track; boards, nets and
    // hanging nets line the sides.
    scene.curves.push_back(
        Line(layout, "finish_curveShape1", 0.0f, layout.length - 40.0f, layout.length - 10.0f, 0.0f));
    scene.curves.push_back(Line(layout, "boards_curveShape1", 18.0f, 20.0f, 140.0f, 0.0f));
    scene.curves.push_back(Line(layout, "nets_curveShape1", -18.0f, 40.0f, 200.0f, 0.0f));
    scene.curves.push_back(Line(layout, "nets_hanging_curveShape1", 20.0f, 220.0f, 300.0f, 0.0f));

    // Camera zones: the start flight comes down from high above the slope
    // behind the start; then every 200 m a zone films from a rail beside
    // its stretch of the track, for the run (kind 1) and after a crash
    // (kind 2).
    Pointer<ReplayCamera> start(new ReplayCamera());
    start->SetName(String("start"));
    start->SetCameraCurve(MakeCurve("start_railShape", {Vector3f(30.0f, Height(layout, 0.0f, 0.0f) + 40.0f, -40.0f),
                                                    Vector3f(15.0f, Height(layout, 0.0f, 0.0f) + 15.0f, -20.0f),
                                                    Vector3f(4.0f, Height(layout, 0.0f, 0.0f) + 4.0f, -8.0f)}));
    start->activationBox.center = Vector3f(0.0f, Height(layout, 0.0f, 0.0f), 0.0f);
    for (float& extent : start->activationBox.extent)
        extent = 10.0f;
    start->tag = 0; // filmed by the start camera only
    scene.zones.push_back(start);
    for (int i = 0; static_cast<float>(i) * 200.0f < layout.length; ++i)
    {
        const float z0 = static_cast<float>(i) * 200.0f;
        const float z1 = z0 + 200.0f < layout.length ? z0 + 200.0f : layout.length;
        const std::string name = "zone" + std::to_string(i + 1);
        const Pointer<SegmentedCurvef> rail = Line(layout, (name + "_railShape").c_str(), -25.0f, z0, z1, 6.0f);
        const Pointer<SegmentedCurvef> guide = Line(layout, (name + "_guideShape").c_str(), 0.0f, z0, z1, 1.0f);
        scene.zones.push_back(MakeCameraZone(name, guide, rail,
                                             Vector3f(0.0f, Height(layout, 0.0f, 0.5f * (z0 + z1)), 0.5f * (z0 + z1)),
                                             0.5f * layout.width, 0.5f * (z1 - z0)));
    }

    root.UpdateTransformsAndBounds(0.0, true);
    return scene;
}

} // namespace DemoData
