// The edition's tracks as a race loads them: every file through the loading
// state and the file access over the data folder, the scene built by the
// race mode's own set-up, the host's answers read from the edition's
// "AppConfig.xml" by the game's configuration reader.

#include "game/race/RaceTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/LogCapture.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/ImageLoader.h"
#include "game/settings/config/AppConfig.h"
#include "game/race/core/EcoGroupSetup.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "tools/demodata/EditionTestSupport.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/set/EditionConfig.h"
#include "tools/demodata/track/EditionTrack.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

using namespace RaceTesting;

namespace
{

// A race whose set-up is the race mode's own; entering the first state is
// only noted.
class SceneSetUpMode : public RaceMode
{
public:
    void EnterFirstState() override { entered = true; }
    bool entered = false;
};

// The log's lines, captured from before the system starts.
struct StartupCapture
{
    LineCapture capture;
};

// track id, weather
class EditionRaceSceneTest : public ::testing::TestWithParam<std::tuple<int, int>>,
                             public StartupCapture,
                             public RaceSystemFixture<Fm3::FileIO>
{
protected:
    static void SetUpTestSuite()
    {
        folder = LogTesting::MakeTempDir("edition") + "/demo";
        written = EditionTesting::WriteEdition(folder);
        std::ifstream in(folder + "/AppConfig.xml", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        configText = text.str();
    }

    EditionRaceSceneTest() : RaceSystemFixture(EditionFiles()) {}

    // The file access over the written edition.
    static Fm3::FileIO* EditionFiles()
    {
        auto* files = new Fm3::FileIO;
        files->AddSearchPath(Fm3::String((folder + "/").c_str()), false);
        return files;
    }

    void SetUp() override
    {
        ASSERT_TRUE(written);
        ASSERT_TRUE(started);
        TiXmlDocument* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(configText.c_str());
        config = std::make_unique<AppConfig>(document);
        parameters.Set(Fm3::String("edition"), Fm3::String("demo"));
        ASSERT_TRUE(config->SetAppContext(&parameters));

        // The host answers as the game does, from the configuration.
        const int trackId = std::get<0>(GetParam());
        host.knownTrack = trackId;
        ASSERT_TRUE(config->GetTrack(trackId, host.track.name, host.track.qualifyArea,
                                     host.track.tournamentArea, host.track.startPosition,
                                     host.track.checkpoints, host.track.benchmarkPosition));
        host.hasShadowColor = config->GetSkierShadowColor(trackId, Fm3::String("sunny"), host.sunnyShadow) &&
                              config->GetSkierShadowColor(trackId, Fm3::String("snowy"), host.snowyShadow);
        const Fm3::Array<TiXmlElement*> systems = config->GetEcoSystems(Fm3::String("demo"), host.track.name);
        for (int i = 0; i < systems.GetQuantity(); ++i)
        {
            RaceHost::EcoSystemSetting setting;
            float area = 0.0f;
            ASSERT_TRUE(config->ReadEcoSystem(systems[i], &setting.id, &setting.type, &setting.minCount,
                                              &setting.maxCount, &area, &setting.modelFile, &setting.map,
                                              &setting.mapMesh, &setting.attachGroup));
            Fm3::Array<TiXmlElement*> groups;
            ASSERT_TRUE(config->GetEcoGroups(systems[i], groups));
            for (int g = 0; g < groups.GetQuantity(); ++g)
                setting.groups.push_back(groups[g]);
            host.ecoSystems.push_back(setting);
            host.ecoModels.emplace_back(setting.modelFile.GetText());
        }
        host.sceneryLevel = 2;
        host.particleLevel = 2;
        host.viewDistance = 300.0f;
    }

    // Lines of the race set-up's complaints in the captured log.
    std::vector<std::string> Complaints()
    {
        static const char* const marks[] = {"trackcurve missing",
                                            "invalid start position",
                                            "missing checkpoints",
                                            "checkpoint length >",
                                            "found odd number of flags",
                                            "missing terrain map",
                                            "no skier shadow color definition",
                                            "attach node not found",
                                            "unknown eco group type",
                                            "not found",
                                            "loading failed",
                                            "could not load",
                                            "Terrain mesh not found",
                                            "EcoIncarnation",
                                            "not a valid geometric type",
                                            "unknown Attribute",
                                            "Mandatory"};
        std::vector<std::string> found;
        for (const std::string& line : capture.Lines())
        {
            for (const char* mark : marks)
            {
                if (line.find(mark) != std::string::npos)
                {
                    found.push_back(line);
                    break;
                }
            }
        }
        return found;
    }

    static inline std::string folder;
    static inline std::string configText;
    static inline bool written = false;

    Fm3::ParameterList parameters;
    std::unique_ptr<AppConfig> config;
};

// Each track loads through the loading state and builds its scene in fine
// weather and in snowfall without a complaint: its curve and checkpoints,
// a gate for every two flags, the feature maps, every eco system populated
// at scenery level 2, and the pictures the snow and the eco systems ask
// for with a backslash.
TEST_P(EditionRaceSceneTest, TheTrackLoadsAndItsSceneIsSetUpWithoutAComplaint)
{
    const int trackId = std::get<0>(GetParam());
    const int weather = std::get<1>(GetParam());
    SceneSetUpMode mode;
    ASSERT_TRUE(mode.Init(trackId, weather, 1));
    mode.Activate();
    for (int frame = 0; frame < 2000 && !mode.entered; ++frame)
        mode.Update(0.02);
    ASSERT_TRUE(mode.entered) << "the loading state did not finish";

    EXPECT_TRUE(Complaints().empty()) << Complaints().front();
    ASSERT_TRUE(mode.trackCurve);
    EXPECT_EQ(mode.checkpointDistances.GetQuantity(), 4);
    EXPECT_GT(mode.trackCurve->GetTotalLength(), static_cast<float>(mode.checkpointDistances[3]));

    Fm3::Object* flags = mode.sceneRoot->FindObjectNamed(Fm3::String("flags"));
    ASSERT_NE(flags, nullptr);
    const int flagCount = static_cast<Fm3::Node*>(flags)->GetQuantity();
    EXPECT_GT(flagCount, 0);
    EXPECT_EQ(mode.gates.GetQuantity(), flagCount / 2);
    // The race's own node for the simulated flags is the only one.
    Fm3::Array<Fm3::Object*> dynamicFlags;
    mode.sceneRoot->CollectObjectsNamed(Fm3::String("dynamic_flags"), dynamicFlags);
    EXPECT_EQ(dynamicFlags.GetQuantity(), 1);
    EXPECT_NE(mode.featureMap, nullptr);
    EXPECT_NE(mode.worldShadowMap, nullptr);
    // The piste's middle at the start is inside the race area.
    const Fm3::Vector3f start = mode.trackCurve->GetPosition(5.0f);
    EXPECT_GE(mode.featureMap->GetValue(start.x, start.z, false), 128);

    // Every eco system of the edition is set up and populated.
    ASSERT_EQ(mode.GetEcoGroupCount(), static_cast<int>(DemoData::EditionConfig::EcoSystems().size()));
    for (int i = 0; i < mode.GetEcoGroupCount(); ++i)
    {
        const EcoGroupSetup* setup = mode.GetEcoGroup(i);
        SCOPED_TRACE(setup->name.GetText());
        ASSERT_TRUE(setup->populated);
        EXPECT_GT(setup->populated->GetQuantity(), 0);
        EXPECT_EQ(setup->populated->GetParent(), mode.sceneRoot.Get());
    }
    // The scene's sounds with the start beep.
    ASSERT_TRUE(mode.mpSounds);
    EXPECT_NE(mode.mpSounds->FindObjectNamed(Fm3::String("startbeep_SNode")), nullptr);

    // The snow's and the alpha spot's pictures load as the texture loader
    // asks for them.
    Fm3::Pointer<Fm3::FileImageDefinition> snowflake(new Fm3::FileImageDefinition(
        Fm3::String("textures\\snowflake.dds"), Fm3::String("textures\\alphaspot.png")));
    Fm3::Pointer<Fm3::FileImageDefinition> spot(
        new Fm3::FileImageDefinition(Fm3::String("textures\\alphaspot.png"), Fm3::String()));
    for (Fm3::FileImageDefinition* definition : {snowflake.Get(), spot.Get()})
    {
        Fm3::Pointer<Fm3::ImageLoader> loader(new Fm3::ImageLoader(files.Get(), definition, 0, 4096, true));
        loader->Load();
        EXPECT_TRUE(loader->GetImage()) << (definition == spot.Get() ? "alpha spot" : "snowflake");
        // A compressed picture carries its own alpha (the alpha file is not
        // read for it): the flake's is a round spot, clear in the corners,
        // so that it falls as a soft flake and not as a white square.
        if (definition == snowflake.Get() && loader->GetImage())
        {
            const Fm3::Image& flake = *loader->GetImage();
            // DXT5, which is also expanded where the card takes no
            // compressed pictures (DXT3 is not).
            ASSERT_EQ(flake.GetFormat(), Fm3::Image::DXT5);
            const std::uint8_t* blocks = flake.GetLevelData(0);
            // A pixel's alpha in a block of 16 bytes: two ends, then 3-bit
            // codes (0 and 1 the ends, 2 to 7 the steps between them).
            const auto alpha = [](const std::uint8_t* block, int pixel)
            {
                std::uint64_t codes = 0;
                for (int i = 0; i < 6; ++i)
                    codes |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
                const int code = static_cast<int>(codes >> (3 * pixel) & 7);
                const int a0 = block[0];
                const int a1 = block[1];
                return code == 0 ? a0 : code == 1 ? a1 : ((8 - code) * a0 + (code - 1) * a1) / 7;
            };
            EXPECT_EQ(alpha(blocks, 0), 0) << "an opaque corner";
            // The block at (1, 1) of four: its last pixel lies next to the middle.
            const std::uint8_t* inner = blocks + 16 * (4 * 1 + 1);
            EXPECT_GT(alpha(inner, 15), 200) << "a clear middle";
        }
    }
    mode.Deactivate();
}

INSTANTIATE_TEST_SUITE_P(TracksAndWeathers, EditionRaceSceneTest,
                         ::testing::Combine(::testing::Values(18, 7), ::testing::Values(3, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info)
                         {
                             return "Track" + std::to_string(std::get<0>(info.param)) + "Weather" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
