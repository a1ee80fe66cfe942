// The TV mode's frame: the race clock's step while loading, in the menu and
// while recording; one averaged picture saved per sixteen drawn frames under
// the job's prefix and a four-digit number; the menu's batch and exit.

#include "game/race/RaceTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/race/states/StateRaceLoading.h"
#include "game/race/tv/StateRaceTvGetGhost.h"
#include "game/race/tv/StateRaceTvMenu.h"
#include "game/race/tv/TvMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace RaceTesting;

namespace TvModeTesting
{

constexpr const char* Prefix = "track7_tournament-1_rank1_";

// An element of a name, as a command carries it.
class NamedElement : public Fm3::GuiElement
{
public:
    explicit NamedElement(const char* name) : GuiElement(nullptr, Fm3::String(name), 1.0f, 0.0f) {}
    void Update(float) override {}
};

class TvModeTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        // A small window: the pictures are written into the test's folder.
        system.width = 64;
        system.height = 48;
        folder = MakeTempDirectory("tvmode");
        ASSERT_FALSE(folder.empty());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        mode = std::make_unique<TvMode>(-1);
        ASSERT_TRUE(mode->Init(7, 3, 1));
    }

    void TearDown() override
    {
        mode.reset();
        if (!previousFolder.empty())
            std::filesystem::current_path(previousFolder);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // The pictures in the folder, by name.
    std::vector<std::string> Pictures() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The menu on top, then recording as a job starts it.
    void StartRecording()
    {
        mode->SetState(&StateRaceTvMenu::ClassType());
        mode->BeginRecording(Fm3::String(Prefix), StateRaceTvGetGhost::ImagesPerSecond,
                             StateRaceTvGetGhost::FramesPerImage);
    }

    std::string folder;
    std::filesystem::path previousFolder;
    std::unique_ptr<TvMode> mode;
};

} // namespace TvModeTesting

using namespace TvModeTesting;

TEST_F(TvModeTest, EverySixteenFramesMakeOnePictureNamedAfterTrackTournamentRankAndNumber)
{
    struct Case
    {
        int frames;
        std::vector<std::string> pictures;
    };
    const std::string first = std::string(Prefix) + "0000.jpg";
    const std::string second = std::string(Prefix) + "0001.jpg";
    const Case cases[] = {
        {15, {}},
        {16, {first}},
        {31, {first}},
        {32, {first, second}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        for (const std::string& name : Pictures())
            std::filesystem::remove(folder + "/" + name);
        StartRecording();
        for (int frame = 0; frame < c.frames; ++frame)
            mode->Draw();
        EXPECT_EQ(Pictures(), c.pictures);
        EXPECT_EQ(mode->frameCounter, c.frames);
        // The sums start again after each picture.
        EXPECT_EQ(mode->GetImageWriter().GetFrameCount(), c.frames % 16);
        EXPECT_EQ(mode->GetImageWriter().GetWidth(), 64);
        EXPECT_EQ(mode->GetImageWriter().GetHeight(), 48);
    }
    EXPECT_EQ(TvMode::ImageName(Fm3::String("p_"), 12345), Fm3::String("p_12345"));
}

TEST_F(TvModeTest, TheClockTakesTheRealFrameTimeWhileLoadingStandsInTheMenuAndStepsAPictureShareWhileRecording)
{
    // Loading (its worker never runs here): the real frame time, and a
    // recording flag left over captures nothing.
    mode->Activate();
    ASSERT_TRUE(mode->IsTopState(&StateRaceLoading::ClassType()));
    mode->recordingImages = 1;
    mode->framesPerImage = 16;
    mode->imagesPerSecond = 25;
    const double start = mode->raceClock;
    mode->Update(0.05);
    mode->Update(0.05);
    EXPECT_DOUBLE_EQ(mode->raceClock - start, 0.1);
    mode->Draw();
    EXPECT_EQ(mode->frameCounter, 0);
    EXPECT_EQ(mode->GetImageWriter().GetFrameCount(), 0);

    // The menu turns recording off: the scene stands still.
    mode->SetState(&StateRaceTvMenu::ClassType());
    EXPECT_EQ(mode->recordingImages, 0);
    const double inMenu = mode->raceClock;
    for (int frame = 0; frame < 5; ++frame)
    {
        mode->Update(0.05);
        mode->Draw();
    }
    EXPECT_EQ(mode->raceClock, inMenu);
    EXPECT_EQ(mode->frameCounter, 0);

    // Recording: 1 / (16 x 25) s per frame, whatever the frame took.
    mode->BeginRecording(Fm3::String(Prefix), 25, 16);
    for (int frame = 0; frame < 400; ++frame)
        mode->Update(frame % 2 ? 0.5 : 0.001);
    EXPECT_NEAR(mode->raceClock - inMenu, 1.0, 1e-9);
    mode->Deactivate();
}

TEST_F(TvModeTest, TheMenuOpensAfterLoadingAndItsBatchRunsAJobThatWithoutALoginGoesBackToTheMenu)
{
    mode->Activate();
    mode->EnterFirstState();
    ASSERT_TRUE(mode->IsTopState(&StateRaceTvMenu::ClassType()));

    // No login: the job fails at once and the menu comes back.
    LineCapture log;
    auto* menu = dynamic_cast<StateRaceTvMenu*>(mode->GetStack()->GetTop());
    ASSERT_NE(menu, nullptr);
    menu->StartBatch();
    EXPECT_TRUE(log.Contains("getghost failed"));
    EXPECT_TRUE(mode->IsTopState(&StateRaceTvMenu::ClassType()));
    EXPECT_EQ(mode->GetJobCount(), 0);
    EXPECT_EQ(mode->recordingImages, 0);

    // NextJob without jobs is the menu as well.
    mode->NextJob();
    EXPECT_TRUE(mode->IsTopState(&StateRaceTvMenu::ClassType()));
    mode->Deactivate();
}

// The operator is told when a recording is done: how many pictures, in
// which folder, from which file to which.
TEST_F(TvModeTest, TheMenuAfterARecordingSaysWhatWasWrittenWhere)
{
    LineCapture log;
    StartRecording();
    for (int frame = 0; frame < 40; ++frame)
        mode->Draw();
    mode->SetState(&StateRaceTvMenu::ClassType());
    const std::string first = std::string(Prefix) + "0000.jpg";
    const std::string last = std::string(Prefix) + "0001.jpg";
    const std::string where = std::filesystem::current_path().string();
    EXPECT_TRUE(log.Contains("tvmode: 2 pictures written to " + where + ", " + first + " to " + last));
    // Back in the menu without recording says nothing more.
    mode->SetState(&StateRaceTvMenu::ClassType());
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("tvmode: ", 0) == 0; }),
              1);
    EXPECT_EQ(StateRaceTvMenu::DoneText(u"[count] in [folder]: [first] .. [last], [count]", 2, "/tmp/tv",
                                        "a0000.jpg", "a0001.jpg"),
              u"2 in /tmp/tv: a0000.jpg .. a0001.jpg, 2");
}

TEST_F(TvModeTest, TheMenusExitEndsTheProgram)
{
    mode->Activate();
    mode->EnterFirstState();
    auto* menu = dynamic_cast<StateRaceTvMenu*>(mode->GetStack()->GetTop());
    ASSERT_NE(menu, nullptr);
    NamedElement other("other");
    EXPECT_FALSE(menu->OnCommand(&other));
    EXPECT_EQ(system.quits, 0);
    NamedElement exit("exit");
    LineCapture log;
    EXPECT_TRUE(menu->OnCommand(&exit));
    EXPECT_EQ(system.quits, 1);
    EXPECT_TRUE(log.Contains("System::Shutdown() TvMode Exit"));
    mode->Deactivate();
}
