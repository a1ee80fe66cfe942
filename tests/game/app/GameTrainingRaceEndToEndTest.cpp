// A training race through the game program itself, in the window of the
// OpenGL system kind on the test's X server, driven through XTest as a
// player would: the live start menu's "race" clicked at its place, the
// accelerate key held with a little steering down to the finish line, the
// result's replay button clicked, and the replay ending in the same time.
// The training best is in the profiles the game writes when it ends. The
// game runs as a developer's, whose race clock the test sets to four times
// its speed: the skier still steps 0.01 s at a time, a frame takes four
// times as many steps, and a minute's race draws a quarter of the frames.

#include "GameWindowTestSupport.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"

#include "engine/foundation/input/KeyEventStream.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace GameWindowTesting;

namespace TrainingRaceEndToEnd
{

class TrainingRaceTest : public GameWindowTest
{
public:
    static void TearDownTestSuite()
    {
        if (idle && idle->process)
            idle->process->Kill();
        idle.reset();
    }

protected:
    // The game started on the training race at once, loaded up to its start
    // menu. A test that only looked at that menu leaves its game to the next
    // test that needs one, which takes it over rather than starting its own;
    // a test run alone, or first, starts one.
    void StartAtTheStartMenu()
    {
        if (idle)
        {
            folder = idle->folder;
            log = idle->log;
            process = std::move(idle->process);
            idle.reset();
            ASSERT_TRUE(process);
            return;
        }
        StartGame(std::string(RaceAtOnce) + " -developer 1");
        ASSERT_TRUE(process);
        ASSERT_TRUE(WaitForLog(Holds("reached load level 5"))) << log.Read();
    }

    // Leaves the game, as it is, to the next test.
    void LeaveToTheNextTest() { idle = std::make_unique<Idle>(Idle{folder, log, std::move(process)}); }

private:
    struct Idle
    {
        std::string folder;
        GameLog log;
        std::unique_ptr<Fm3::ChildProcess> process;
    };
    static inline std::unique_ptr<Idle> idle;
};

} // namespace TrainingRaceEndToEnd

using namespace TrainingRaceEndToEnd;

namespace TrainingRaceEndToEnd
{

// The share of the pixels of the rectangle (clipped to the picture) in the
// blue of the game's buttons, which no white scene, black screen or grey
// panel has.
double ButtonBlueShare(const std::vector<unsigned char>& rgb, int width, int height, int left, int top, int right,
                       int bottom)
{
    int blue = 0;
    int all = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
    {
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
        {
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            ++all;
            if (p[2] > p[0] + 60 && p[2] > p[1] + 40)
                ++blue;
        }
    }
    return all ? static_cast<double>(blue) / all : 0.0;
}

} // namespace TrainingRaceEndToEnd

// The start menu of a training race is drawn over the race scene: its
// "race" button shows in the button's blue at its place in the window,
// with the dialog's panel around it.
TEST_F(TrainingRaceTest, TheStartMenuIsDrawnOverTheRaceScene)
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    ASSERT_TRUE(Bounds("startmenu_track", "race", left, top, right, bottom));
    ASSERT_GT(right - left, 8);
    ASSERT_GT(bottom - top, 8);

    StartAtTheStartMenu();
    if (HasFatalFailure())
        return;

    // The menu shows once its pictures are loaded (seconds on a loaded
    // machine): the race button's blue inside its rectangle, none in the
    // panel rows above and below it.
    double inside = 0.0;
    double around = 1.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(MenuSeconds);
    while (std::chrono::steady_clock::now() < end)
    {
        int width = 0;
        int height = 0;
        const std::vector<unsigned char> rgb = Capture(width, height);
        if (!rgb.empty())
        {
            inside = ButtonBlueShare(rgb, width, height, left, top, right, bottom);
            around = std::max(ButtonBlueShare(rgb, width, height, left, top - 6, right, top - 3),
                              ButtonBlueShare(rgb, width, height, left, bottom + 3, right, bottom + 6));
            if (inside > 0.5 && around < 0.2)
                break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_GT(inside, 0.5) << "the race button at " << left << "," << top << " to " << right << "," << bottom;
    EXPECT_LT(around, 0.2);

    // Below the menu the race scene: shaded snow in many values, no flat
    // white or grey field anywhere in the window.
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> rgb = Capture(width, height);
    ASSERT_FALSE(rgb.empty());
    std::map<int, int> colours;
    std::set<int> snow;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            ++colours[p[0] << 16 | p[1] << 8 | p[2]];
            const int low = std::min({p[0], p[1], p[2]});
            const int high = std::max({p[0], p[1], p[2]});
            if (y > bottom + 10 && low > 120 && high - low < 60)
                snow.insert(p[0] + p[1] + p[2]);
        }
    }
    int most = 0;
    for (const auto& colour : colours)
        most = std::max(most, colour.second);
    EXPECT_LT(most, width * height / 3);
    EXPECT_GT(snow.size(), 20u);
    if (!HasFailure())
        LeaveToTheNextTest();
}

TEST_F(TrainingRaceTest, ATrainingRaceDrivenThroughXTestFinishesIsKeptAndReplaysInTheSameTime)
{
    int raceX = 0;
    int raceY = 0;
    ASSERT_TRUE(Place("startmenu_track", "race", raceX, raceY));
    int replayX = 0;
    int replayY = 0;
    ASSERT_TRUE(Place("race_result_train", "replay", replayX, replayY));

    StartAtTheStartMenu();
    if (HasFatalFailure())
        return;

    // The start menu's "race": the countdown takes the profile's best time.
    ASSERT_TRUE(WaitForLog(Holds("besttime: "), raceX, raceY)) << log.Read();
    // The developer's fastest race clock: three steps up.
    ASSERT_TRUE(Shell("xdotool key F8 key F8 key F8"));
    ASSERT_TRUE(WaitForLog([](const std::string& text) { return Count(text, "speed +") == 3; })) << log.Read();

    // The accelerate key held down the slope, with a swing each way after
    // the first checkpoint (0.3 s of race time each).
    ASSERT_TRUE(Shell("xdotool keydown Up"));
    ASSERT_TRUE(WaitForLog(Holds("new checkpoint 1")));
    ASSERT_TRUE(Shell("xdotool keydown Left sleep 0.075 keyup Left keydown Right sleep 0.075 keyup Right"));
    ASSERT_TRUE(WaitForLog(Holds("run ended, status "))) << log.Read();
    ASSERT_TRUE(Shell("xdotool keyup Up"));
    ASSERT_EQ(LoggedNumber(log.Read(), "run ended, ", "status "), static_cast<int>(RaceData::Finished));
    const int finalTime = LoggedNumber(log.Read(), "run ended, ", "final time ");
    ASSERT_GT(finalTime, 0);

    // The result list's replay button is there once the result shows: the
    // run is replayed by a new skier and ends as it was driven.
    const int skiers = Count(log.Read(), "creating new skier");
    ASSERT_TRUE(WaitForLog([skiers](const std::string& text) { return Count(text, "creating new skier") > skiers; },
                           replayX, replayY))
        << log.Read();
    ASSERT_TRUE(WaitForLog(Holds("replayed run 0 ended"))) << log.Read();
    EXPECT_EQ(LoggedNumber(log.Read(), "replayed run 0 ended", "final time "), finalTime);

    // Ended as by closing the window: the profiles are written.
    TiXmlDocument profiles;
    EndAsByClosingTheWindow(profiles);
    if (HasFatalFailure())
        return;
    const TiXmlElement* kept = TiXmlHandle(&profiles)
                                   .FirstChildElement("profiles")
                                   .FirstChildElement("profile")
                                   .FirstChildElement("trainingraces")
                                   .FirstChildElement("trainingrace")
                                   .ToElement();
    ASSERT_NE(kept, nullptr) << ReadFileText(folder + "/ProfileConfig.xml");
    EXPECT_STREQ(kept->Attribute("trackid"), "18");
    EXPECT_STREQ(kept->Attribute("weather"), "3");
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
    Fm3::Pointer<RaceData> best = RaceDataText::Decode(Fm3::String(kept->Attribute("racedata")));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->mStatus, RaceData::Finished);
    EXPECT_EQ(best->mFinalTime, finalTime);
}
