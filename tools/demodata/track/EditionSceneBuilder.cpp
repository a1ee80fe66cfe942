#include "tools/demodata/track/EditionSceneBuilder.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundNode.h"
#include "game/terrain/sliced/TerrainSlicer.h"
#include "tools/demodata/set/EditionFiles.h"
#include "tools/demodata/track/GeneratedMeshes.h"
#include "tools/demodata/track/Scenery.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace DemoData
{

namespace
{

using namespace Fm3;

constexpr float CellSize = 4.0f;
constexpr float SliceSize = 32.0f;

Pointer<Texture> ColourTexture(const char* name, const std::uint8_t rgb[3],
                               const std::uint8_t* lower = nullptr)
{
    return Scenery::ColourTexture(name, rgb, lower);
}

void ApplyTextures(TriMesh& mesh, const std::vector<Pointer<Fm3::Texture>>& textures,
                   const std::vector<float>& scales)
{
    Scenery::ApplyPlanarTextures(mesh, textures, scales);
}

// A mesh with an effect of one texture whose single coordinate set
// ("map1") spans the texture over the vertices' x and z.
Pointer<TriMesh> RadarMesh(const char* name, const std::vector<Vector3f>& points,
                           const std::vector<std::int32_t>& triples, Fm3::Texture* texture)
{
    Pointer<TriMesh> mesh = MakeMesh(name, points, triples);
    ApplyTextures(*mesh, {Pointer<Fm3::Texture>(texture)}, {0.5f});
    return mesh;
}

// A camera zone filming [z0, z1] of the course from a rail beside it,
// guided by that stretch of the course. The rail runs over the crowd, 2 m
// beyond the piste and 10 m up, clear of the trees' belt (6 to 10 m beyond
// the piste, 8 m high): a camera that follows a crashed skier never ends
// inside a crown.
Pointer<ReplayCamera> Zone(const EditionTrack& track, int index, float z0, float z1)
{
    const std::string name = "zone" + std::to_string(index);
    const Pointer<SegmentedCurvef> rail =
        track.SideCurve((name + "_railShape").c_str(), z0, z1, -(track.halfWidth + 2.0f), 10.0f);
    const Pointer<SegmentedCurvef> guide = track.SideCurve((name + "_guideShape").c_str(), z0, z1, 0.0f, 1.0f);
    const float z = 0.5f * (z0 + z1);
    return MakeCameraZone(name, guide, rail, Vector3f(track.CentreX(z), track.Height(track.CentreX(z), z), z),
                          track.HalfExtent(), 0.5f * (z1 - z0));
}

} // namespace

std::vector<float> EditionSceneBuilder::GateZ(const EditionTrack& track)
{
    std::vector<float> z;
    for (int g = 0; g < track.gateCount; ++g)
        z.push_back(track.length *
                    (0.12f + 0.76f * static_cast<float>(g) / static_cast<float>(track.gateCount - 1)));
    return z;
}

EditionScene EditionSceneBuilder::Build(const EditionTrack& track)
{
    EditionScene scene;
    scene.root = new Node(16, 4);
    Node& root = *scene.root;
    root.SetName(String(track.config.name.c_str()));

    // The snow: a height field cut into cells, with the snow, its detail
    // and the lighting picture as its three layers.
    const float half = track.HalfExtent();
    const int cellsX = static_cast<int>(2.0f * half / CellSize);
    const int cellsZ = static_cast<int>((track.LastZ() - track.FirstZ()) / CellSize);
    auto height = [&track](float x, float z) { return track.Height(x, z); };
    Pointer<TriMesh> snow =
        MakeHeightField("trackShape", cellsX, cellsZ, CellSize, height, -half, track.FirstZ());
    Scenery::TextureSnow(*snow, height, GroundFrame{-half, half, track.FirstZ(), track.LastZ()});
    Pointer<SlicedMesh> sliced = TerrainSlicer::Slice(snow, SliceSize, String("trackShape"));
    // The whole scene in one stream: the cut index list too.
    sliced->GetIndices()->SetUsage(0);
    root.AttachChild(sliced);

    // The mountainside left of the valley, above the banks.
    const float sideX = -half - 60.0f;
    const float edge = -half;
    const auto side = [&track, edge](float x, float z) { return track.Height(edge, z) + 0.5f * (edge - x); };
    Pointer<TriMesh> world = MakeHeightField("worldShape", 3, cellsZ / 5, 20.0f, side, sideX, track.FirstZ());
    Scenery::TextureSnow(
        *world, side,
        GroundFrame{sideX, edge, track.FirstZ(), track.FirstZ() + 20.0f * static_cast<float>(cellsZ / 5)});
    root.AttachChild(world);
    // The rectangle the pictures lie over, a helper that is never drawn (it
    // lies above the whole slope).
    Pointer<Node> invisible(new Node(2, 1));
    invisible->SetName(String("invisible"));
    invisible->AttachChild(MakeMesh("terrainMapShape",
                                    {{-half, 0.0f, track.FirstZ()},
                                     {half, 0.0f, track.FirstZ()},
                                     {-half, 0.0f, track.LastZ()},
                                     {half, 0.0f, track.LastZ()}},
                                    {0, 2, 1, 1, 2, 3}));

    // The gates: two flags across the course, 0.14 m above the snow.
    const std::vector<float> gateZ = GateZ(track);
    Pointer<Node> flags(new Node(2 * track.gateCount, 2));
    flags->SetName(String("flags"));
    root.AttachChild(flags);
    const Pointer<Fm3::Texture> red = MakeFlagTexture(true);
    const Pointer<Fm3::Texture> blue = MakeFlagTexture(false);
    for (std::size_t g = 0; g < gateZ.size(); ++g)
    {
        const float z = gateZ[g];
        Fm3::Texture* texture = (g % 2 == 0 ? red : blue).Get();
        for (int side = 0; side < 2; ++side)
        {
            const float x = track.CentreX(z) + (side == 0 ? track.gateHalfWidth : -track.gateHalfWidth);
            flags->AttachChild(MakeGateFlag("flag" + std::to_string(2 * g + static_cast<std::size_t>(side)),
                                            Vector3f(x, track.Height(x, z) + 0.14f, z), texture));
        }
    }

    // The start beep.
    Pointer<Node> sounds(new Node(1, 1));
    sounds->SetName(String("sounds"));
    const std::string beepFile = std::string(EditionFiles::SoundFolder) + EditionFiles::StartBeep;
    Pointer<SoundNode> beep(new SoundNode(new Channel(new Sample(String(beepFile.c_str())))));
    beep->SetName(String("startbeep_SNode"));
    beep->local.SetTranslate(
        Vector3f(track.CentreX(0.0f), track.Height(track.CentreX(0.0f), 0.0f) + 2.0f, 0.0f));
    sounds->AttachChild(beep);
    root.AttachChild(sounds);

    // The map of the course the race screen shows, seen from above and
    // drawn in this order over each other: the valley's ground, the piste
    // following the course's bends, and the gates as bars across it in their
    // flags' colours.
    const std::uint8_t groundColour[3] = {30, 55, 110};
    const std::uint8_t pisteColour[3] = {225, 235, 250};
    const std::uint8_t gateColours[2][3] = {{230, 40, 40}, {40, 90, 240}};
    Pointer<Node> radar(new Node(3, 2));
    radar->SetName(String("radar"));
    const float reach = track.HalfExtent();
    radar->AttachChild(RadarMesh(
        "radarShape",
        {{-reach, 0.0f, 0.0f}, {reach, 0.0f, 0.0f}, {-reach, 0.0f, track.length}, {reach, 0.0f, track.length}},
        {0, 2, 1, 1, 2, 3}, ColourTexture("radar", groundColour)));
    std::vector<Vector3f> piste;
    std::vector<std::int32_t> pisteTriples;
    const int steps = static_cast<int>(track.length / 10.0f) + 1;
    for (int i = 0; i <= steps; ++i)
    {
        const float z = track.length * static_cast<float>(i) / static_cast<float>(steps);
        piste.emplace_back(track.CentreX(z) - track.halfWidth, 0.0f, z);
        piste.emplace_back(track.CentreX(z) + track.halfWidth, 0.0f, z);
        if (i > 0)
        {
            const std::int32_t a = 2 * (i - 1);
            pisteTriples.insert(pisteTriples.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
        }
    }
    radar->AttachChild(RadarMesh("radarPisteShape", piste, pisteTriples, ColourTexture("radar_piste", pisteColour)));
    const Pointer<Fm3::Texture> gateTextures[2] = {ColourTexture("radar_gate_red", gateColours[0]),
                                                   ColourTexture("radar_gate_blue", gateColours[1])};
    for (std::size_t g = 0; g < gateZ.size(); ++g)
    {
        const float z = gateZ[g];
        const float x = track.CentreX(z);
        const float w = track.gateHalfWidth;
        radar->AttachChild(RadarMesh(("radarGate" + std::to_string(g) + "Shape").c_str(),
                                        {{x - w, 0.0f, z - 3.0f}, {x + w, 0.0f, z - 3.0f}, {x - w, 0.0f, z + 3.0f},
                                         {x + w, 0.0f, z + 3.0f}},
                                        {0, 2, 1, 1, 2, 3},
                                        gateTextures[g % 2].Get()));
    }
    radar->local.SetTranslate(Vector3f(0.0f, -500.0f, 0.0f));
    root.AttachChild(radar);

    // The finish's gantry as a box, another helper.
    const float finishX = track.CentreX(track.length);
    const float finishY = track.Height(finishX, track.length);
    invisible->AttachChild(MakeBox("finishGantryShape",
                                   Vector3f(finishX - track.halfWidth, finishY + 4.0f, track.length - 0.5f),
                                   Vector3f(finishX + track.halfWidth, finishY + 5.0f, track.length + 0.5f)));
    root.AttachChild(invisible);

    // The start and finish lines on the snow, with a second coordinate set
    // that the snowfall's replacement takes.
    std::vector<Vector3f> lines;
    for (float z : {0.0f, track.length})
    {
        const float x = track.CentreX(z);
        for (float dx : {-track.halfWidth, track.halfWidth})
        {
            lines.emplace_back(x + dx, track.Height(x + dx, z) + 0.05f, z - 0.3f);
            lines.emplace_back(x + dx, track.Height(x + dx, z) + 0.05f, z + 0.3f);
        }
    }
    const std::uint8_t lineColour[3] = {200, 20, 20};
    const std::uint8_t lineSnow[3] = {120, 20, 20};
    Pointer<TriMesh> markers = MakeMesh("markersShape", lines, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7});
    ApplyTextures(*markers, {ColourTexture("markers", lineColour), ColourTexture("markers_snow", lineSnow)},
                  {1.0f, 0.5f});
    root.AttachChild(markers);

    // The ad boards along the right edge of the last 60 m before the
    // finish, each showing one of the two ads of the board texture.
    const std::uint8_t adTop[3] = {250, 200, 0};
    const std::uint8_t adBottom[3] = {0, 120, 200};
    const Pointer<Fm3::Texture> adTexture = ColourTexture(EditionFiles::AdTextureName, adTop, adBottom);
    Pointer<Node> boards(new Node(8, 2));
    boards->SetName(String("boards"));
    const float boardsFrom = track.length - 60.0f;
    const float boardX = track.halfWidth + 1.0f;
    for (int b = 0; b < 6; ++b)
    {
        const float z0 = boardsFrom + 10.0f * static_cast<float>(b);
        const float z1 = z0 + 9.0f;
        const float x0 = track.CentreX(z0) + boardX;
        const float x1 = track.CentreX(z1) + boardX;
        const float y0 = track.Height(x0, z0);
        const float y1 = track.Height(x1, z1);
        Pointer<TriMesh> board = MakeMesh(
            ("adBoardShape" + std::to_string(b + 1)).c_str(),
            {{x0, y0, z0}, {x1, y1, z1}, {x0, y0 + 1.0f, z0}, {x1, y1 + 1.0f, z1}}, {0, 2, 1, 1, 2, 3});
        auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(4 * sizeof(Vector2f)));
        const float v0 = b % 2 == 0 ? 0.0f : 0.5f;
        uv[0] = Vector2f(0.0f, v0 + 0.5f);
        uv[1] = Vector2f(1.0f, v0 + 0.5f);
        uv[2] = Vector2f(0.0f, v0);
        uv[3] = Vector2f(1.0f, v0);
        Pointer<Vector2fArray> coordinates(new Vector2fArray(4, uv, 0));
        coordinates->SetName(String("map1"));
        board->AttachEffect(new TextureEffect(adTexture, coordinates));
        boards->AttachChild(board);
    }
    root.AttachChild(boards);

    AttachSkierNodes(root);

    // The curves: the course, the finish run-out from the finish line on,
    // the nets along both edges and the boards under the ads.
    scene.curves.push_back(track.TrackCurve());
    scene.curves.push_back(
        track.SideCurve("finish_curveShape1", track.length, track.length + track.runOut - 5.0f, 0.0f, 0.0f));
    const float netFrom = -10.0f;
    const float netTo = track.length + track.runOut;
    scene.curves.push_back(track.SideCurve("nets_curveShape1", netFrom, netTo, track.halfWidth, 0.0f));
    scene.curves.push_back(track.SideCurve("nets_curveShape2", netFrom, netTo, -track.halfWidth, 0.0f));
    scene.curves.push_back(
        track.SideCurve("boards_curveShape1", boardsFrom, track.length, track.halfWidth - 0.5f, 0.0f));

    // The cameras: the start flight and a zone every 150 m from the
    // course's beginning (the start lies behind z = 0) to the run-out's end.
    const float startX = track.CentreX(0.0f);
    const float startY = track.Height(startX, 0.0f);
    Pointer<ReplayCamera> start(new ReplayCamera());
    start->SetName(String("start"));
    start->SetCameraCurve(MakeCurve("start_railShape", {Vector3f(startX + 30.0f, startY + 40.0f, -40.0f),
                                                        Vector3f(startX + 15.0f, startY + 15.0f, -20.0f),
                                                        Vector3f(startX + 4.0f, startY + 4.0f, -8.0f)}));
    start->activationBox.center = Vector3f(startX, startY, 0.0f);
    for (float& extent : start->activationBox.extent)
        extent = 10.0f;
    start->tag = 0;
    scene.cameras.push_back(start);
    int index = 1;
    for (float z0 = track.CourseStart(); z0 < track.length + track.runOut; z0 += 150.0f, ++index)
    {
        const float z1 =
            z0 + 150.0f < track.length + track.runOut ? z0 + 150.0f : track.length + track.runOut;
        scene.cameras.push_back(Zone(track, index, z0, z1));
    }

    scene.skybox = Scenery::SkyBox();
    scene.ecoModels = Scenery::EcoModels();

    root.UpdateTransformsAndBounds(0.0, true);
    return scene;
}

} // namespace DemoData
