#include "tools/demodata/track/TrackSceneBuilder.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <cstdint>
#include <string>

namespace DemoData
{

namespace
{

using namespace Fm3;

// A curve through the points, sampled every metre.
Pointer<SegmentedCurvef> Curve(const char* name, const std::vector<Vector3f>& points)
{
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef());
    curve->SetName(String(name));
    curve->Build(BSplineCurvef(static_cast<int>(points.size()), points.data(), points.size() > 3 ? 3 : 2, false,
                               true),
                 1.0f);
    return curve;
}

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
    return Curve(name, points);
}

// The flag cloth's picture: 16 x 16 pixels of the gate's colour with a
// white band across the middle.
Pointer<Texture> FlagTexture(bool red)
{
    const int size = 16;
    Pointer<Image> image(new Image(Image::RGB8, size, size, 1, red ? "flagRed.mif" : "flagBlue.mif"));
    const int length = image->GetLevelLength(0);
    auto* pixels = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            std::uint8_t* p = pixels + 3 * (y * size + x);
            const bool band = y >= 6 && y < 10;
            p[0] = band ? 255 : (red ? 220 : 20);
            p[1] = band ? 255 : 20;
            p[2] = band ? 255 : (red ? 20 : 200);
        }
    }
    image->SetLevelData(0, pixels);
    return Pointer<Texture>(new Texture(image.Get()));
}

// A gate flag: the flag node, a holder node under it and the textured cloth
// of 0.8 x 1.4 standing on the foot under that, which the skier's simulated
// flags copy.
Pointer<Node> Flag(const std::string& name, const Vector3f& at, Texture* texture)
{
    Pointer<Node> flag(new Node(1, 1));
    flag->SetName(String(name.c_str()));
    flag->local.SetTranslate(at);
    Pointer<Node> holder(new Node(1, 1));
    flag->AttachChild(holder);
    Pointer<TriMesh> cloth = MakeMesh(
        (name + "Shape").c_str(),
        {{0.0f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.0f}, {0.0f, 1.4f, 0.0f}, {0.8f, 1.4f, 0.0f}}, {0, 1, 2, 2, 1, 3});
    auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(4 * sizeof(Vector2f)));
    uv[0] = Vector2f(0.0f, 1.0f);
    uv[1] = Vector2f(1.0f, 1.0f);
    uv[2] = Vector2f(0.0f, 0.0f);
    uv[3] = Vector2f(1.0f, 0.0f);
    cloth->AttachEffect(new TextureEffect(texture, new Vector2fArray(4, uv, 0)));
    holder->AttachChild(cloth);
    return flag;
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
    root.AttachChild(MakeHeightField("trackShape", cellsX, cellsZ, layout.cellSize, height, x0, 0.0f));
    // A flat shelf left of the slope, above it at its top.
    root.AttachChild(MakeHeightField(
        "worldShape", 2, 2, layout.cellSize, [](float, float) { return 1.0f; }, x0 - 2.0f * layout.cellSize, 0.0f));
    root.AttachChild(MakeMesh("terrainMapShape",
                              {{x0, 0.0f, 0.0f}, {-x0, 0.0f, 0.0f}, {x0, 0.0f, layout.length},
                               {-x0, 0.0f, layout.length}},
                              {0, 2, 1, 1, 2, 3}));

    Pointer<Node> flags(new Node(2 * layout.gateCount, 2));
    flags->SetName(String("flags"));
    root.AttachChild(flags);
    const Pointer<Texture> red = FlagTexture(true);
    const Pointer<Texture> blue = FlagTexture(false);
    for (int g = 0; g < layout.gateCount; ++g)
    {
        const float z = layout.length * static_cast<float>(g + 1) / static_cast<float>(layout.gateCount + 2);
        Texture* texture = (g % 2 == 0 ? red : blue).Get();
        flags->AttachChild(
            Flag("flag" + std::to_string(2 * g), Vector3f(5.0f, Height(layout, 5.0f, z), z), texture));
        flags->AttachChild(
            Flag("flag" + std::to_string(2 * g + 1), Vector3f(-5.0f, Height(layout, -5.0f, z), z), texture));
    }
    Pointer<Node> dynamicFlags(new Node(2 * layout.gateCount, 2));
    dynamicFlags->SetName(String("dynamic_flags"));
    root.AttachChild(dynamicFlags);

    Pointer<Node> skier(new Node(1, 1));
    skier->SetName(String("skier"));
    root.AttachChild(skier);

    Pointer<Light> light(new Light(Light::Directional));
    light->SetName(String("skierlight"));
    Vector3f direction(-0.575f, -1.376f, -1.0f);
    direction.Normalize();
    light->SetDirection(direction);
    light->SetAmbient(ColorRGBA(1, 1, 1, 1));
    light->SetDiffuse(ColorRGBA(1, 1, 1, 1));
    light->SetSpecular(ColorRGBA(1, 1, 1, 1));
    root.AttachChild(light);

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
    scene.curves.push_back(Curve("trackCurveShape", points));
    // The finish curve runs on from the end of the track; boards, nets and
    // hanging nets line the sides.
    scene.curves.push_back(
        Line(layout, "finish_curveShape1", 0.0f, layout.length - 40.0f, layout.length - 10.0f, 0.0f));
    scene.curves.push_back(Line(layout, "boards_curveShape1", 18.0f, 20.0f, 140.0f, 0.0f));
    scene.curves.push_back(Line(layout, "nets_curveShape1", -18.0f, 40.0f, 200.0f, 0.0f));
    scene.curves.push_back(Line(layout, "nets_hanging_curveShape1", 20.0f, 220.0f, 300.0f, 0.0f));

    // Camera zones: the start flight comes down from high above the slope
    // behind the start; then every 200 m a zone films from a rail beside
    // the track, for the run (kind 1) and after a crash (kind 2).
    SegmentedCurvef* track = scene.curves.front().Get();
    Pointer<ReplayCamera> start(new ReplayCamera());
    start->SetName(String("start"));
    start->SetCameraCurve(Curve("start_railShape", {Vector3f(30.0f, Height(layout, 0.0f, 0.0f) + 40.0f, -40.0f),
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
        Pointer<ReplayCamera> zone(new ReplayCamera());
        zone->SetName(String(name.c_str()));
        zone->SetGuideCurve(track);
        zone->SetCameraCurve(Line(layout, (name + "_railShape").c_str(), -25.0f, z0, z1, 6.0f));
        zone->activationBox.center = Vector3f(0.0f, Height(layout, 0.0f, 0.5f * (z0 + z1)), 0.5f * (z0 + z1));
        zone->activationBox.extent[0] = 0.5f * layout.width;
        zone->activationBox.extent[1] = 200.0f;
        zone->activationBox.extent[2] = 0.5f * (z1 - z0);
        zone->lookMode = ReplayCamera::LookAtObject;
        zone->maxAcceleration = 20.0f;
        zone->maxFieldOfViewSpeed = 30.0f;
        zone->tag = 3;
        scene.zones.push_back(zone);
    }

    root.UpdateTransformsAndBounds(0.0, true);
    return scene;
}

} // namespace DemoData
