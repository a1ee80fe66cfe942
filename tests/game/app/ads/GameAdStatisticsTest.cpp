#include "engine/foundation/LineCapture.h"
#include "game/app/GameHarness.h"

#include "engine/foundation/core/SystemCalls.h"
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
#include "game/app/ads/AdLogCategories.h"
#include "game/app/ads/AdRectangle.h"
#include "game/app/ads/GameAdStatistics.h"
#include "game/app/ads/RaceAd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace GameAdStatisticsTestLocal
{

using namespace Fm3;

constexpr float WholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Raises the category so that its information lines are written, for the
// life of the test.
class InfoLines
{
public:
    InfoLines() : level(AdStatisticsLogCategory.GetLevel()) { AdStatisticsLogCategory.SetLevel(2); }
    ~InfoLines() { AdStatisticsLogCategory.SetLevel(level); }
    InfoLines(const InfoLines&) = delete;
    InfoLines& operator=(const InfoLines&) = delete;

private:
    int level;
};

// A race scene: textures bound in the renderer's texture manager in the
// order they are added, 2 x 2 quads facing +z that show a texture whole,
// and a camera at the origin looking down -z.
class AdScene
{
public:
    AdScene() : root(new Node()), camera(new PerspectiveCamera()), renderer(new TextureManager())
    {
        camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 1000.0f);
        Look(Vector3f(0, 0, -1));
    }

    // A texture whose image definition bears the name.
    Texture* AddTexture(const char* name)
    {
        Pointer<StaticImageDefinition> image(new StaticImageDefinition());
        image->SetName(name);
        textures.emplace_back(new Texture(image));
        renderer.GetTextureManager()->Bind(textures.back());
        return textures.back();
    }

    // A quad around the centre in the plane z = centre.z, its texture's
    // v running down the quad so that its ad corners wind clockwise on the
    // screen.
    TriMesh* AddQuad(Texture* texture, const Vector3f& centre)
    {
        auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * 4));
        auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * 4));
        const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            points[i] = Vector3f(centre.x + corners[i][0], centre.y + corners[i][1], centre.z);
            uv[i] = Vector2f((corners[i][0] + 1.0f) / 2.0f, (1.0f - corners[i][1]) / 2.0f);
        }
        auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 6));
        const std::int32_t order[6] = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < 6; ++i)
            indices[i] = order[i];
        Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(4, points), new IntArray(6, indices), false, false));
        Pointer<Effect> effect(new Effect());
        effect->AppendTexture(texture);
        effect->AppendTextureCoordinates(new Vector2fArray(4, uv));
        mesh->AttachEffect(effect);
        root->AttachChild(mesh);
        root->UpdateTransformsAndBounds(0.0, true);
        return mesh;
    }

    void Look(const Vector3f& direction)
    {
        const Vector3f up(0, 1, 0);
        const Vector3f right = direction.Cross(up);
        camera->SetAxes(right, up, direction);
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    Pointer<Node> root;
    Pointer<PerspectiveCamera> camera;
    std::vector<Pointer<Texture>> textures;
    NullRenderer renderer;
};

// Each rectangle's five shares as one text, "s0 s1 s2 s3 s4" relative to
// the rectangle's visible value of the last frame (0 or 1 each).
std::string SharesInUnitsOfLastValue(const AdRectangle& rectangle)
{
    std::string text;
    for (int k = 0; k < AdRectangle::ShareCount; ++k)
    {
        const float share = rectangle.GetShare(k);
        text += share == 0.0f ? "0" : (share == rectangle.GetValue() ? "1" : "?");
        text += k + 1 < AdRectangle::ShareCount ? " " : "";
    }
    return text;
}

// The race modes reach the statistics through the application: with the
// game linked in, that is the game's class, whatever the order in which the
// creators were registered.
TEST(GameAdStatisticsTest, TheGameApplicationMakesTheGamesClass)
{
    GameHarness::GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    AdStatistics* statistics = start.game->GetAdStatistics();
    EXPECT_NE(dynamic_cast<GameAdStatistics*>(statistics), nullptr);
    EXPECT_EQ(start.game->GetAdStatistics(), statistics);
}

TEST(GameAdStatisticsTest, AMenuAdStaysShownUntilEveryShowingHasEnded)
{
    GameAdStatistics statistics;
    LineCapture log;
    statistics.StartMenuAd(5, 2, 10.0);
    statistics.StartMenuAd(5, 2, 11.0);
    statistics.EndMenuAd(5, 2, 12.0);
    const GameAdStatistics::MenuAdRecord* ad = statistics.FindMenuAd(5);
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->shownCount, 1);
    EXPECT_EQ(ad->impressions, 2);
    EXPECT_EQ(ad->group, 2);
    EXPECT_GE(ad->startTime, 0.0);

    statistics.EndMenuAd(5, 2, 13.0);
    EXPECT_EQ(ad->shownCount, 0);
    EXPECT_EQ(ad->startTime, -1.0);
    EXPECT_FALSE(log.Contains("GuiAdEnd Refcount <0"));

    // Ending once more, or ending an ad never shown, is reported and
    // changes nothing.
    statistics.EndMenuAd(5, 2, 14.0);
    EXPECT_TRUE(log.Contains("GuiAdEnd Refcount <0"));
    EXPECT_EQ(ad->shownCount, 0);
    log.Clear();
    statistics.EndMenuAd(6, 2, 14.0);
    EXPECT_TRUE(log.Contains("GuiAdEnd Refcount <0"));
    EXPECT_EQ(statistics.FindMenuAd(6), nullptr);
    EXPECT_EQ(statistics.GetMenuAdCount(), 1);
}

// The time shown is the sum of the frame times while the ad was shown,
// however far apart its start and end lie in application time.
TEST(GameAdStatisticsTest, AMenuAdsTimeIsTheSumOfTheFrameTimesItWasShown)
{
    GameAdStatistics statistics;
    statistics.AddMenuAdTime(3, 1, 0.5); // never shown: no record
    EXPECT_EQ(statistics.FindMenuAd(3), nullptr);

    statistics.StartMenuAd(3, 1, 100.0);
    statistics.AddMenuAdTime(3, 1, 0.5);
    statistics.AddMenuAdTime(3, 1, 0.25);
    statistics.EndMenuAd(3, 1, 400.0);
    const GameAdStatistics::MenuAdRecord* ad = statistics.FindMenuAd(3);
    ASSERT_NE(ad, nullptr);
    EXPECT_DOUBLE_EQ(ad->totalTime, 0.75);

    statistics.AddMenuAdTime(3, 1, 8.0); // hidden: not counted
    EXPECT_DOUBLE_EQ(ad->totalTime, 0.75);

    // Shown again later, and once without any frame.
    statistics.StartMenuAd(3, 1, 500.0);
    statistics.AddMenuAdTime(3, 1, 0.125);
    statistics.EndMenuAd(3, 1, 501.0);
    statistics.StartMenuAd(3, 1, 600.0);
    statistics.EndMenuAd(3, 1, 650.0);
    EXPECT_DOUBLE_EQ(ad->totalTime, 0.875);
    EXPECT_EQ(ad->impressions, 3);

    // Reset clears the counts of a shown ad, which goes on counting.
    statistics.StartMenuAd(3, 1, 700.0);
    statistics.Reset();
    EXPECT_EQ(ad->impressions, 0);
    EXPECT_EQ(ad->totalTime, 0.0);
    statistics.AddMenuAdTime(3, 1, 0.5);
    EXPECT_DOUBLE_EQ(ad->totalTime, 0.5);
    EXPECT_EQ(ad->shownCount, 1);
}

TEST(GameAdStatisticsTest, TheFirstImageDefinitionOfATextureNameIsMeasuredAndEveryFurtherOneReported)
{
    AdScene scene;
    Texture* first = scene.AddTexture("ads.dds");
    scene.AddTexture("other.dds");
    Texture* second = scene.AddTexture("ads.dds");
    scene.AddQuad(first, Vector3f(0, 0, -10));
    scene.AddQuad(second, Vector3f(6, 0, -10));
    GameAdStatistics statistics;
    statistics.SetScene(scene.root, &scene.renderer);

    InfoLines info;
    LineCapture log;
    statistics.AddRaceAd(3, 9, "ads.dds", WholeTexture);
    const std::vector<std::string> expected = {
        "AdStatistics: added rect (group: 3, id: 9)",
        "Texture ads.dds found, checking geometry",
        "Texture name is existing several times. ",
        "ads.dds",
    };
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
    {
        if (line.find("Meshes found") == std::string::npos && line.find("candidates") == std::string::npos)
            lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(statistics.GetRaceAdCount(), 1);
    // Only the first texture's quad was searched.
    RaceAd* ad = statistics.GetRaceAd(0);
    ASSERT_EQ(ad->GetRectangleCount(), 1);
    EXPECT_NEAR(ad->GetRectangle(0)->GetCentre().x, 0.0f, 1e-4f);

    // A name no image definition bears makes no race ad.
    log.Clear();
    statistics.AddRaceAd(3, 10, "missing.dds", WholeTexture);
    EXPECT_EQ(statistics.GetRaceAdCount(), 1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"AdStatistics: added rect (group: 3, id: 10)"});
}

// Group 0 has three race ads and group 1 one on the same quad: their
// visible values stand 3 : 1.
TEST(GameAdStatisticsTest, EachGroupsShareOfTheVisibleAdSpaceFillsItsBucket)
{
    AdScene scene;
    Texture* front = scene.AddTexture("front.dds");
    Texture* back = scene.AddTexture("back.dds");
    scene.AddQuad(front, Vector3f(0, 0, -10));
    scene.AddQuad(back, Vector3f(0, 0, 10));
    GameAdStatistics statistics;
    statistics.SetScene(scene.root, &scene.renderer);

    struct Case
    {
        const char* what;
        // (group, texture) of each race ad.
        std::vector<std::pair<int, const char*>> ads;
        // Per race ad, its shares after one visible frame.
        std::vector<std::string> shares;
        float groupValue0;
        float groupValue1;
    };
    const Case cases[] = {
        {"two groups 3 : 1",
         {{0, "front.dds"}, {0, "front.dds"}, {0, "front.dds"}, {1, "front.dds"}},
         {"0 0 0 1 0", "0 0 0 1 0", "0 0 0 1 0", "0 1 0 0 0"},
         3.0f,
         1.0f},
        // Group 1's ad is behind the camera.
        {"one group alone", {{0, "front.dds"}, {1, "back.dds"}}, {"0 0 0 0 1", "0 0 0 0 0"}, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        statistics.RemoveRaceAds();
        int id = 1;
        for (const auto& ad : c.ads)
            statistics.AddRaceAd(ad.first, id++, ad.second, WholeTexture);
        ASSERT_EQ(statistics.GetRaceAdCount(), static_cast<int>(c.ads.size()));
        scene.Look(Vector3f(0, 0, -1));
        statistics.Update(scene.camera, 1.0);
        statistics.Update(scene.camera, 1.5);

        const float unit = statistics.GetRaceAd(0)->GetValue();
        ASSERT_GT(unit, 0.0f);
        EXPECT_FLOAT_EQ(statistics.GetGroupValue(0), c.groupValue0 * unit);
        EXPECT_FLOAT_EQ(statistics.GetGroupValue(1), c.groupValue1 * unit);
        for (int i = 0; i < statistics.GetRaceAdCount(); ++i)
        {
            ASSERT_EQ(statistics.GetRaceAd(i)->GetRectangleCount(), 1);
            EXPECT_EQ(SharesInUnitsOfLastValue(*statistics.GetRaceAd(i)->GetRectangle(0)), c.shares[i])
                << "race ad " << i;
        }

        // A frame in which no ad is seen changes no share and no group value.
        std::vector<float> before;
        for (int i = 0; i < statistics.GetRaceAdCount(); ++i)
        {
            for (int k = 0; k < AdRectangle::ShareCount; ++k)
                before.push_back(statistics.GetRaceAd(i)->GetRectangle(0)->GetShare(k));
        }
        scene.Look(Vector3f(1, 0, 0));
        statistics.Update(scene.camera, 2.0);
        std::vector<float> after;
        for (int i = 0; i < statistics.GetRaceAdCount(); ++i)
        {
            EXPECT_EQ(statistics.GetRaceAd(i)->GetValue(), 0.0f);
            for (int k = 0; k < AdRectangle::ShareCount; ++k)
                after.push_back(statistics.GetRaceAd(i)->GetRectangle(0)->GetShare(k));
        }
        EXPECT_EQ(after, before);
        EXPECT_FLOAT_EQ(statistics.GetGroupValue(0), c.groupValue0 * unit);
    }
}

TEST(GameAdStatisticsTest, ShareBucketsAreFifthsWithTheWholeSpaceInTheLast)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float group;
        float total;
        int bucket;
    } cases[] = {{0.0f, 1.0f, 0}, {0.19f, 1.0f, 0}, {0.2f, 1.0f, 1}, {0.25f, 1.0f, 1}, {0.5f, 1.0f, 2},
                 {0.6f, 1.0f, 3}, {0.75f, 1.0f, 3}, {0.79f, 1.0f, 3}, {0.8f, 1.0f, 4}, {1.0f, 1.0f, 4},
                 {3.0f, 4.0f, 3}, {1.0f, 4.0f, 1},
                 // A value beyond the float range gives a bucket, not an overflow.
                 {1e30f, 1e-30f, 4}, {infinity, infinity, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GameAdStatistics::ShareBucket(c.group, c.total), c.bucket) << c.group << " of " << c.total;
}

// One record per race-ad rectangle with its counters, shares and centre,
// then one per menu ad keyed 127 + its id.
TEST(GameAdStatisticsTest, CollectedRecordsHoldEveryRectangleAndEveryMenuAd)
{
    AdScene scene;
    Texture* texture = scene.AddTexture("ads.dds");
    scene.AddQuad(texture, Vector3f(0, 0, -10));
    scene.AddQuad(texture, Vector3f(3, 0, -12));
    GameAdStatistics statistics;
    statistics.SetScene(scene.root, &scene.renderer);
    statistics.AddRaceAd(4, 21, "ads.dds", WholeTexture);
    ASSERT_EQ(statistics.GetRaceAdCount(), 1);
    RaceAd* ad = statistics.GetRaceAd(0);
    ASSERT_EQ(ad->GetRectangleCount(), 2);
    statistics.Update(scene.camera, 1.0);
    statistics.Update(scene.camera, 1.5);
    statistics.Update(scene.camera, 2.0);

    statistics.StartMenuAd(2, 7, 0.0);
    statistics.AddMenuAdTime(2, 7, 0.25);
    statistics.StartMenuAd(0, 8, 0.0);

    const Array<AdStatRecord> records = statistics.CollectRecords();
    ASSERT_EQ(records.GetQuantity(), 4);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const AdRectangle* rectangle = ad->GetRectangle(i);
        int impressions = 0;
        float time = 0.0f;
        float sizeTime = 0.0f;
        rectangle->GetCounters(impressions, time, sizeTime);
        EXPECT_EQ(records[i].group, 4);
        EXPECT_EQ(records[i].keyPart, 21);
        EXPECT_EQ(records[i].impressions, 1);
        EXPECT_FLOAT_EQ(records[i].time, 1.0f);
        EXPECT_EQ(records[i].time, time);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(records[i].shares[k], rectangle->GetShare(k)) << k;
        EXPECT_EQ(records[i].centreX, rectangle->GetCentre().x);
        EXPECT_EQ(records[i].centreZ, rectangle->GetCentre().z);
        EXPECT_EQ(records[i].reserved, 0.0f);
    }
    EXPECT_NEAR(records[0].centreZ + records[1].centreZ, -22.0f, 1e-3f);

    const struct
    {
        int group;
        int key;
        float time;
    } menu[] = {{7, 129, 0.25f}, {8, 127, 0.0f}};
    for (int i = 0; i < 2; ++i)
    {
        const AdStatRecord& record = records[2 + i];
        EXPECT_EQ(record.group, menu[i].group);
        EXPECT_EQ(record.keyPart, menu[i].key);
        EXPECT_EQ(record.time, menu[i].time);
        EXPECT_EQ(record.impressions, 1);
        for (float share : record.shares)
            EXPECT_EQ(share, 0.0f);
        EXPECT_EQ(record.centreX, 0.0f);
        EXPECT_EQ(record.centreZ, 0.0f);
    }

    // Reset: the counters start again from 0, the ads stay.
    statistics.Reset();
    const Array<AdStatRecord> reset = statistics.CollectRecords();
    ASSERT_EQ(reset.GetQuantity(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(reset[i].time, 0.0f);
        EXPECT_EQ(reset[i].impressions, 0);
        EXPECT_EQ(reset[i].shares[3] + reset[i].shares[4], 0.0f);
    }
}

TEST(GameAdStatisticsTest, DebugOutputListsTheMenuAdsAndEveryRaceAdRectangle)
{
    AdScene scene;
    Texture* texture = scene.AddTexture("ads.dds");
    scene.AddQuad(texture, Vector3f(2, 0, -10));
    GameAdStatistics statistics;
    statistics.SetScene(scene.root, &scene.renderer);
    statistics.AddRaceAd(1, 6, "ads.dds", WholeTexture);
    statistics.Update(scene.camera, 1.0);
    statistics.Update(scene.camera, 3.0);
    statistics.StartMenuAd(4, 3, 0.0);
    statistics.AddMenuAdTime(4, 3, 1.5);

    ASSERT_EQ(statistics.GetRaceAdCount(), 1);
    int impressions = 0;
    float time = 0.0f;
    float sizeTime = 0.0f;
    const AdRectangle* rectangle = statistics.GetRaceAd(0)->GetRectangle(0);
    rectangle->GetCounters(impressions, time, sizeTime);
    EXPECT_GT(sizeTime, 0.0f);
    EXPECT_NEAR(rectangle->GetCentre().x, 2.0f, 1e-4f);
    char rectangleLine[200];
    std::snprintf(rectangleLine, sizeof rectangleLine, "1; 6; 1; 2.000000; %f; %f; %f",
                  static_cast<double>(sizeTime), static_cast<double>(rectangle->GetCentre().x),
                  static_cast<double>(rectangle->GetCentre().z));

    InfoLines info;
    LineCapture log;
    statistics.PrintDebugOutput();
    const std::vector<std::string> expected = {
        "AdStatistics debug output:", "menu ads:", "group:3, id:4, time:1.500000, impressions:1",
        "race ads:", rectangleLine,
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST(GameAdStatisticsTest, TheDebugNodeHangsHiddenUnderTheSceneAndTheToggleShowsIt)
{
    AdScene scene;
    Texture* texture = scene.AddTexture("ads.dds");
    scene.AddQuad(texture, Vector3f(0, 0, -10));
    GameAdStatistics statistics;
    statistics.SetScene(scene.root, &scene.renderer);
    Node* debug = statistics.GetDebugNode();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(scene.root->GetChild(scene.root->GetQuantity() - 1).Get(), debug);
    EXPECT_TRUE(debug->forceCull);
    statistics.ToggleDebugDisplay();
    EXPECT_TRUE(statistics.IsAdDebugDisplayOn());
    EXPECT_FALSE(debug->forceCull);
    statistics.ToggleDebugDisplay();
    EXPECT_TRUE(debug->forceCull);

    statistics.AddRaceAd(0, 1, "ads.dds", WholeTexture);
    statistics.CreateDebugGeometry();
    EXPECT_GT(debug->GetQuantity(), 0);

    // A new scene: the race ads of the old one go, a new debug node hangs
    // under the new root.
    Pointer<Node> next(new Node());
    statistics.SetScene(next, &scene.renderer);
    EXPECT_EQ(statistics.GetRaceAdCount(), 0);
    ASSERT_NE(statistics.GetDebugNode(), nullptr);
    EXPECT_NE(statistics.GetDebugNode(), debug);
    EXPECT_EQ(next->GetChild(0).Get(), statistics.GetDebugNode());
}

TEST(GameAdStatisticsTest, GroupNamesGrowTheGroupsAsNeeded)
{
    GameAdStatistics statistics;
    statistics.SetGroupName(3, "drinks");
    statistics.SetGroupName(1, "skis");
    EXPECT_EQ(std::string(statistics.GetAdGroupName(3).GetText()), "drinks");
    EXPECT_EQ(std::string(statistics.GetAdGroupName(1).GetText()), "skis");
    EXPECT_EQ(statistics.GetAdGroupName(2).GetLength(), 0);
    EXPECT_EQ(statistics.GetAdGroupName(9).GetLength(), 0);
    EXPECT_EQ(statistics.GetGroupValue(3), 0.0f);
}

} // namespace GameAdStatisticsTestLocal
