#include "tools/demodata/set/EditionTrackFiles.h"

#include "engine/foundation/LogCapture.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/sound/SoundNode.h"
#include "game/terrain/sliced/SlicedMesh.h"
#include "tools/demodata/set/EditionConfig.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/EditionTestSupport.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Fm3::Node;
using Fm3::Object;
using Fm3::String;
using Fm3::TriMesh;

// The top-level objects of an object stream file.
struct StreamObjects
{
    Fm3::Stream stream;
    bool loaded = false;

    explicit StreamObjects(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string data = bytes.str();
        loaded = !data.empty() && stream.Load(data.data(), static_cast<int>(data.size())) && stream.Link() &&
                 stream.GetObjectCount() > 0;
    }
    Object* Named(const char* name) const
    {
        for (int i = 0; i < stream.GetObjectCount(); ++i)
        {
            if (Object* found = stream.GetObjectAt(i)->FindObjectNamed(String(name)))
                return found;
        }
        return nullptr;
    }
};

// The textures the configuration's ad rectangles name.
std::set<std::string> AdRectTextures()
{
    TiXmlDocument document;
    document.Parse(DemoData::EditionConfig::Xml({}, {}).c_str());
    std::set<std::string> textures;
    const TiXmlElement* rects =
        document.RootElement() ? document.RootElement()->FirstChildElement("adrects") : nullptr;
    for (const TiXmlElement* rect = rects ? rects->FirstChildElement("adrect") : nullptr; rect;
         rect = rect->NextSiblingElement("adrect"))
    {
        if (rect->Attribute("texture"))
            textures.insert(rect->Attribute("texture"));
    }
    return textures;
}

class EditionTrackFilesTest : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        EditionTesting::InstallFactories();
        folder = LogTesting::MakeTempDir("trackfiles");
    }

    void SetUp() override
    {
        for (const DemoData::EditionTrack& candidate : DemoData::EditionTrack::All())
        {
            if (candidate.config.id == GetParam())
                track = candidate;
        }
        ASSERT_EQ(track.config.id, GetParam());
        std::string error;
        ASSERT_TRUE(DemoData::EditionTrackFiles::Write(folder, track, error)) << error;
        sceneFolder = folder + "/scene/" + track.config.name + "/";
    }

    static inline std::string folder;
    DemoData::EditionTrack track;
    std::string sceneFolder;
};

// The track's scene file holds, as the race reads them, the sliced sloped
// snow with its three coordinate sets and its own index list, the
// mountainside, the map mesh, an even number of flags each a node holding a
// node holding the cloth, the start beep, the radar, the hidden helpers,
// the markers and boards that carry an ad rectangle's texture, and no node
// of the race's own simulated flags.
TEST_P(EditionTrackFilesTest, TheSceneFileHoldsEveryNodeTheRaceReads)
{
    const StreamObjects scene(sceneFolder + track.config.name + ".fmof");
    ASSERT_TRUE(scene.loaded);

    auto* snow = dynamic_cast<Fm3::SlicedMesh*>(scene.Named("trackShape"));
    ASSERT_NE(snow, nullptr) << "trackShape is not a sliced mesh";
    ASSERT_GE(snow->GetEffectCount(), 1);
    EXPECT_EQ(snow->GetEffect(0)->GetTextureCoordinateCount(), 3);
    EXPECT_EQ(snow->GetEffect(0)->GetTextureCount(), 3);
    ASSERT_NE(snow->GetIndices(), nullptr);
    EXPECT_GT(snow->GetIndices()->GetQuantity(), 0);
    EXPECT_GT(snow->GetCellQuantity(), 1);
    // A few hundred metres long, falling towards the finish.
    ASSERT_NE(snow->GetVertices(), nullptr);
    const Fm3::Vector3f* points = snow->GetVertices()->GetData();
    float minZ = points[0].z;
    float maxZ = points[0].z;
    // The highest snow within a few metres of the piste's middle at the
    // start and at the finish line.
    float startY = -1e9f;
    float finishY = -1e9f;
    for (int i = 0; i < snow->GetVertices()->GetQuantity(); ++i)
    {
        const Fm3::Vector3f& p = points[i];
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
        for (auto [z, y] :
             {std::pair<float, float*>(0.0f, &startY), std::pair<float, float*>(track.length, &finishY)})
        {
            if (std::fabs(p.z - z) <= 4.0f && std::fabs(p.x - track.CentreX(z)) <= 4.0f)
                *y = std::max(*y, p.y);
        }
    }
    EXPECT_GE(maxZ - minZ, 200.0f);
    EXPECT_LT(maxZ - minZ, 1000.0f);
    ASSERT_GT(startY, -1e9f);
    ASSERT_GT(finishY, -1e9f);
    EXPECT_GT(startY, finishY + 20.0f);

    EXPECT_NE(dynamic_cast<TriMesh*>(scene.Named("worldShape")), nullptr);
    EXPECT_NE(dynamic_cast<TriMesh*>(scene.Named("terrainMapShape")), nullptr);

    auto* flags = dynamic_cast<Node*>(scene.Named("flags"));
    ASSERT_NE(flags, nullptr);
    ASSERT_GT(flags->GetQuantity(), 0);
    EXPECT_EQ(flags->GetQuantity() % 2, 0);
    for (int i = 0; i < flags->GetQuantity(); ++i)
    {
        SCOPED_TRACE(i);
        auto* flag = dynamic_cast<Node*>(flags->GetChild(i).Get());
        ASSERT_NE(flag, nullptr);
        ASSERT_EQ(flag->GetQuantity(), 1);
        auto* holder = dynamic_cast<Node*>(flag->GetChild(0).Get());
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(holder->GetQuantity(), 1);
        EXPECT_NE(dynamic_cast<TriMesh*>(holder->GetChild(0).Get()), nullptr);
    }

    auto* sounds = dynamic_cast<Node*>(scene.Named("sounds"));
    ASSERT_NE(sounds, nullptr);
    EXPECT_NE(dynamic_cast<Fm3::SoundNode*>(sounds->FindObjectNamed(String("startbeep_SNode"))), nullptr);
    EXPECT_NE(dynamic_cast<Node*>(scene.Named("radar")), nullptr);
    EXPECT_NE(dynamic_cast<Node*>(scene.Named("invisible")), nullptr);
    EXPECT_NE(dynamic_cast<TriMesh*>(scene.Named("markersShape")), nullptr);
    EXPECT_EQ(scene.Named("dynamic_flags"), nullptr);

    // Boards carry the texture an ad rectangle names.
    const std::set<std::string> adTextures = AdRectTextures();
    ASSERT_FALSE(adTextures.empty());
    auto* boards = dynamic_cast<Node*>(scene.Named("boards"));
    ASSERT_NE(boards, nullptr);
    int adBoards = 0;
    for (int i = 0; i < boards->GetQuantity(); ++i)
    {
        auto* board = dynamic_cast<TriMesh*>(boards->GetChild(i).Get());
        if (!board || board->GetEffectCount() == 0 || board->GetEffect(0)->GetTextureCount() == 0)
            continue;
        const Fm3::Texture* texture = board->GetEffect(0)->GetTexture(0);
        if (texture && adTextures.count(texture->GetName().GetText()))
            ++adBoards;
    }
    EXPECT_GT(adBoards, 0);
}

// The course's curve reaches past the start and every checkpoint, and the
// finish run-out's curve starts at the finish checkpoint: a run-out curve
// that began further down would leave the skier unbraked in between.
TEST_P(EditionTrackFilesTest, TheFinishCurveStartsAtTheFinishCheckpoint)
{
    const StreamObjects scene(sceneFolder + track.config.name + ".fmof");
    ASSERT_TRUE(scene.loaded);
    auto* course = dynamic_cast<Fm3::SegmentedCurvef*>(scene.Named("trackCurveShape"));
    auto* finish = dynamic_cast<Fm3::SegmentedCurvef*>(scene.Named("finish_curveShape1"));
    ASSERT_NE(course, nullptr);
    ASSERT_NE(finish, nullptr);
    ASSERT_FALSE(track.config.checkpoints.empty());
    EXPECT_GT(course->GetTotalLength(), track.config.startPosition / 1000.0f);
    for (int checkpoint : track.config.checkpoints)
        EXPECT_GT(course->GetTotalLength(), static_cast<float>(checkpoint));
    const Fm3::Vector3f line = course->GetPosition(static_cast<float>(track.config.checkpoints.back()));
    const Fm3::Vector3f first = finish->GetPosition(0.0f);
    EXPECT_LT(std::fabs(first.z - line.z), 2.0f)
        << "the finish curve starts " << first.z - line.z << " m past the finish checkpoint";
    EXPECT_GT(finish->GetTotalLength(), 20.0f);
}

// Beside the scene: a few cameras, the sky box, every eco model the
// configuration names, and below "textures/<name>/" both feature maps, the
// small world shadow and every eco distribution map, each under the name
// the game asks for, letter case included.
TEST_P(EditionTrackFilesTest, TheCamerasSkyEcoModelsAndMapsLieBesideIt)
{
    const StreamObjects cameras(sceneFolder + track.config.name + "_cam.fmof");
    ASSERT_TRUE(cameras.loaded);
    int zones = 0;
    for (int i = 0; i < cameras.stream.GetObjectCount(); ++i)
        zones += dynamic_cast<Fm3::ReplayCamera*>(cameras.stream.GetObjectAt(i)) ? 1 : 0;
    EXPECT_GE(zones, 2);

    const StreamObjects sky(sceneFolder + "sbox.fmof");
    ASSERT_TRUE(sky.loaded);
    EXPECT_NE(dynamic_cast<Node*>(sky.stream.GetObjectAt(0)), nullptr);

    const std::string textures = folder + "/textures/" + track.config.name + "/";
    std::vector<std::string> maps = {track.config.areaQualify, track.config.areaTournament,
                                     "worldShadowSmall.png"};
    for (const DemoData::EcoSystemEntry& system : DemoData::EditionConfig::EcoSystems())
    {
        SCOPED_TRACE(system.id);
        const StreamObjects model(sceneFolder + system.modelName + ".fmof");
        ASSERT_TRUE(model.loaded);
        EXPECT_NE(dynamic_cast<Node*>(model.stream.GetObjectAt(0)), nullptr);
        maps.emplace_back(system.mapName);
    }
    for (const std::string& map : maps)
        EXPECT_TRUE(std::filesystem::is_regular_file(textures + map)) << textures + map;
}

// The zone cameras, which film a crashed skier, run on rails clear of the
// trees (planted 6 to 10 m beyond the piste, 8 m high, their branches
// reaching 3 m round the trunk): every point of every rail is nearer the
// piste than the branches reach or well above the tree tops.
TEST_P(EditionTrackFilesTest, TheZoneCamerasRailsRunClearOfTheTrees)
{
    const StreamObjects cameras(sceneFolder + track.config.name + "_cam.fmof");
    ASSERT_TRUE(cameras.loaded);
    int rails = 0;
    for (int i = 0; i < cameras.stream.GetObjectCount(); ++i)
    {
        auto* zone = dynamic_cast<Fm3::ReplayCamera*>(cameras.stream.GetObjectAt(i));
        Fm3::SegmentedCurvef* rail = zone ? zone->GetCameraCurve() : nullptr;
        if (!rail || zone->GetName() == String("start"))
            continue;
        ++rails;
        SCOPED_TRACE(zone->GetName().GetText());
        const float length = rail->GetTotalLength();
        for (float d = 0.0f; d <= length; d += 1.0f)
        {
            const Fm3::Vector3f p = rail->GetPosition(d);
            const float beyond = std::abs(p.x - track.CentreX(p.z)) - track.halfWidth;
            const float above = p.y - track.Height(p.x, p.z);
            EXPECT_TRUE(beyond < 6.0f - 3.0f || beyond > 10.0f + 3.0f || above > 8.0f + 1.5f)
                << "at " << d << " m: " << beyond << " m beyond the piste, " << above << " m up";
            if (HasFailure())
                return;
        }
    }
    EXPECT_GE(rails, 2);
}

// The valley is closed at its far end: the snow at the mesh's last row
// stands nowhere lower than the lower of its two banks, so that looking
// down the run-out no notch between the banks shows the sky below their
// tops. The run-out itself, where the skiers stop, keeps its floor.
TEST_P(EditionTrackFilesTest, TheValleyEndsInOneRidgeWithItsBanks)
{
    const float half = track.HalfExtent();
    const float last = track.LastZ();
    const float lowerBank = std::min(track.Height(-half, last), track.Height(half, last));
    float lowestX = -half;
    for (float x = -half; x <= half; x += 1.0f)
    {
        if (track.Height(x, last) < track.Height(lowestX, last))
            lowestX = x;
    }
    EXPECT_GE(track.Height(lowestX, last), lowerBank - 0.01f) << "at x " << lowestX;
    const float end = track.length + track.runOut;
    const float floor = track.Height(track.CentreX(end), end);
    EXPECT_LT(floor, lowerBank - 20.0f);
    EXPECT_LT(track.Height(track.CentreX(end - 20.0f), end - 20.0f), floor);
}

INSTANTIATE_TEST_SUITE_P(Tracks, EditionTrackFilesTest, ::testing::Values(18, 7),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "Track" + std::to_string(info.param); });

} // namespace
