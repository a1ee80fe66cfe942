/*
 * Runs a scripted skier down a generated demo data set and checks the outcome. Each test installs
 * the factories, opens a log capture, writes the data set below the capture's directory, loads it
 * and only then builds a run on it. The first test checks the loaded content, the camera zones,
 * the sampled motion and the log. The second makes two runs over one loaded set, without and with
 * skinning, and compares the digests of their final world states.
 */
#include "tools/demodata/EditionTestSupport.h"
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/effects/skinning/SkinningController.h"
#include "engine/foundation/LogCapture.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/Geometry.h"
#include "game/physics/camera/StartCamera.h"
#include "game/physics/camera/ZoneCamera.h"
#include "game/physics/skier/SkierCameras.h"
#include "game/physics/skier/SkierNode.h"
#include "game/physics/world/PhysicsWorld.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/run/DemoRun.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

// Gives one char for each UTF-16 unit, with '?' for anything beyond ASCII, so a surrogate pair
// becomes two question marks. The log lines searched for below are plain ASCII and come through
// unchanged.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

TEST(DemoRunTest, TheGeneratedDataSetLoadsAndASkierSkisThirtySecondsDownIt)
{
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    // Kept so that the level can be put back once the run is over.
    const int oldLevel = AvatarLogCategory.GetLevel();
    AvatarLogCategory.SetLevel(3);

    const std::string folder = log.directory + "/demo";
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(folder, error)) << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(folder, error)) << error;
    EXPECT_EQ(data.track.name, "gen");
    EXPECT_EQ(data.track.checkpoints.back(), 760);
    EXPECT_EQ(data.curves.size(), 5u);
    ASSERT_NE(data.skierScene->FindObjectNamed(String("bkn_c")), nullptr);
    EXPECT_EQ(data.skierClips.size(), 57u);

    // The 1234 comes back in the log as "credit 1234", which is looked for at the end.
    DemoData::DemoRun run(data, 0, 1234);
    ASSERT_TRUE(run.GetSkier().IsSetUp());
    EXPECT_EQ(run.GetRaceMode().gates.GetQuantity(), 3);
    // The track's camera zones: the start flight's, then one per 200 m.
    ASSERT_EQ(data.zones.size(), 5u);
    EXPECT_EQ(data.zones[0]->GetName(), String("start"));
    EXPECT_NE(data.zones[0]->GetCameraCurve(), nullptr);
    EXPECT_NE(data.zones[1]->GetGuideCurve(), nullptr);
    EXPECT_EQ(run.GetRaceMode().cameraZones.GetQuantity(), 5);
    // Pointer equality: the start rig must use the first zone's own curve object, not an equal
    // one.
    EXPECT_EQ(run.GetSkier().GetCameras()->GetStartRig()->mpRail, data.zones[0]->GetCameraCurve());
    std::vector<DemoData::RunSample> samples;
    run.Run(30.0, DemoData::DemoRun::DefaultScript(30.0), 0.02,
            [&](const DemoData::RunSample& s) { samples.push_back(s); });
    AvatarLogCategory.SetLevel(oldLevel);
    // The crash camera has followed the skier into the zones along the track.
    EXPECT_GE(run.GetSkier().GetCameras()->GetZoneRig()->mZone, 1);

    // One sample for each 0.02 s: 30.0 / 0.02 = 1500. The fixed indices below rely on this count;
    // sample 250 lies about 5 s into the run and sample 1000 about 20 s.
    ASSERT_EQ(samples.size(), 1500u);
    // Starts at 1.0 and can only go down, so it ends as the lowest value over the whole run.
    float lowestUp = 1.0f;
    for (const auto& s : samples)
        lowestUp = s.up < lowestUp ? s.up : lowestUp;
    EXPECT_GT(lowestUp, 0.1f);
    // It gains speed and gets on down the track.
    EXPECT_GT(samples[1000].speed, samples[250].speed);
    EXPECT_GT(samples.back().speed, 5000);
    // Sample 500 lies about 10 s in, so the last 20 s must add more than 50 to the track distance.
    EXPECT_GT(samples.back().trackDistance, samples[500].trackDistance + 50.0);
    EXPECT_GT(samples[500].trackDistance, samples[100].trackDistance);

    const std::string text = Narrow(log.Text());
    // Each text is searched for on its own, so their order in the log is not checked.
    for (const char* line : {"|avatar|credit 1234", "|avatar|setting up physics", "|avatar|setting to start position",
                             "|avatar|created skier"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Every skinning controller below the object.
void FindSkinning(Spatial* object, std::vector<SkinningController*>& found)
{
    // The recursion hands on children unchecked, so an empty child slot ends here.
    if (!object)
        return;
    // An object's own controllers are added before those of its children, so the front of the list
    // is the first one met from the top.
    for (int i = 0; i < object->GetControllerCount(); ++i)
    {
        if (object->GetController(i)->IsKindOf(SkinningController::ClassType()))
            found.push_back(static_cast<SkinningController*>(object->GetController(i)));
    }
    if (object->IsKindOf(Node::ClassType()))
    {
        for (int i = 0; i < static_cast<Node*>(object)->GetQuantity(); ++i)
            FindSkinning(static_cast<Node*>(object)->GetChild(i).Get(), found);
    }
}

// Nothing draws a demo run, so its skier is not skinned; the skin plays no
// part in the run: a run with the skinning switched back on ends in the same
// state, step for step. The second run takes the terrain the first built
// over the data set, and a new load of the set builds it anew.
TEST(DemoRunTest, TheSkierOfADemoRunIsNotSkinnedAndSkisAsASkinnedOneOnTheSameTerrain)
{
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    const std::string folder = log.directory + "/demo";
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(folder, error)) << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(folder, error)) << error;

    std::array<std::array<unsigned char, 16>, 2> digests{};
    std::array<bool, 2> moved{};
    // The counter is both the index into the two arrays and the switch: pass 0 leaves the skinning
    // off, pass 1 turns it on.
    for (int skinned = 0; skinned < 2; ++skinned)
    {
        DemoData::DemoRun run(data, 0, 1234);
        ASSERT_TRUE(run.GetSkier().IsSetUp());
        ASSERT_NE(data.terrain, nullptr);
        EXPECT_EQ(run.GetRaceMode().terrain, data.terrain.get());
        std::vector<SkinningController*> skins;
        FindSkinning(run.GetSkier().GetSkierNode()->mpModel.Get(), skins);
        ASSERT_FALSE(skins.empty());
        for (SkinningController* skin : skins)
        {
            // Checked before the switch below, so in both passes the run itself must have left the
            // controller inactive.
            EXPECT_FALSE(skin->IsActive());
            skin->SetActive(skinned == 1);
        }
        auto* mesh = static_cast<Geometry*>(skins.front()->GetObject());
        // Copied by value, because the comparison after the run reads the same array again. The
        // first vertex stands for the whole mesh.
        const Vector3f before = mesh->GetVertices()->GetData()[0];
        run.Run(8.0, DemoData::DemoRun::DefaultScript(8.0), 0.02, nullptr);
        moved[skinned] = !(mesh->GetVertices()->GetData()[0] == before);
        // Taken while the run still exists, since it goes with its skier and world at the end of
        // the pass.
        run.GetSkier().GetWorld()->ComputeStateDigest(digests[skinned].data());
    }
    EXPECT_FALSE(moved[0]);
    EXPECT_TRUE(moved[1]);
    EXPECT_EQ(digests[0], digests[1]);
    // Both runs are gone by now, so no run still refers to the terrain that this load drops.
    ASSERT_TRUE(data.Load(folder, error)) << error;
    EXPECT_EQ(data.terrain, nullptr);
}

} // namespace
