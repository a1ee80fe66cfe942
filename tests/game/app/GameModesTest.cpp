/*
 * Checks which mode the game makes active, what it asks its parts for on the way, and when it
 * frees a race mode. A start option or a Start call becomes a RaceModeRequest; the parts create
 * the mode and, except for the benchmark, initialise it, and only then does it replace the active
 * mode. Most tests use the recording parts and compare the journal, so the order of calls is
 * tested as well as the result. The last test puts the real GameParts in and looks at the modes
 * they make.
 */
#include "game/app/GameHarness.h"
#include "game/race/benchmark/BenchmarkMode.h"
#include "game/race/cash/CashMode.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/tv/TvMode.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Fm3;
using namespace GameHarness;

namespace
{

// A request as text: kind, construction, initialisation.
std::string Describe(const RaceModeRequest& r)
{
    // All eight fields go into one string, so a single comparison covers the whole request and a
    // failure prints every value. A new field of the request has to be added here, or no test will
    // see it.
    std::ostringstream text;
    text << "kind " << r.kind << " tournament " << r.tournament << " armed " << r.armed << " fps " << r.fps
         << " video " << r.video << " track " << r.track << " weather " << r.weather << " type "
         << r.raceType;
    return text.str();
}

} // namespace

// Each row starts a fresh game with its options and compares the return value of the
// post-start-up, the active mode, the request and the log.
TEST(GameModes, TheInitialModeComesFromTheCommandLine)
{
    struct Case
    {
        const char* options;
        // What PostStartup returns: false where a required parameter is missing, but true for an
        // unknown mode name, which falls back to the splash.
        bool result;
        const char* active;  // name of the active mode
        const char* request; // the race mode asked for; empty: none
        const char* logged;
    };
    // The rows also fix the defaults: racemode without ids takes track 18 and weather 3, and
    // benchmarkmode without -fps takes 30. In validationmode the tournament id decides the race
    // type: left out it is -1 and gives type 1, while "-tournamentid 0" counts as a tournament and
    // gives type 2. Mode names are compared with their case, so "MenuMode" is unknown.
    const Case cases[] = {
        {"", true, "splash", "", ""},
        {"-initialmode menumode", true, "menu", "", ""},
        {"-initialmode MenuMode", true, "splash", "", "unknown initial mode 'MenuMode', starting the splash"},
        {"-initialmode splashmode", true, "splash", "", ""},
        {"-initialmode racemode", true, "race 1",
         "kind 0 tournament 0 armed 0 fps 0 video 0 track 18 weather 3 type 0", ""},
        {"-initialmode racemode -trackid 4 -weatherid 1", true, "race 1",
         "kind 0 tournament 0 armed 0 fps 0 video 0 track 4 weather 1 type 0", ""},
        {"-initialmode validationmode -trackid 4", false, "", "",
         "can not open validation mode, missing parameter trackid/weatherid"},
        {"-initialmode validationmode -weatherid 2", false, "", "",
         "can not open validation mode, missing parameter trackid/weatherid"},
        {"-initialmode validationmode -trackid 4 -weatherid 2", true, "race 1",
         "kind 3 tournament -1 armed 1 fps 0 video 0 track 4 weather 2 type 1", ""},
        {"-initialmode validationmode -trackid 4 -weatherid 2 -tournamentid 0 -armed 0", true, "race 1",
         "kind 3 tournament 0 armed 0 fps 0 video 0 track 4 weather 2 type 2", ""},
        {"-initialmode tvmode", false, "", "", "can not open tvmode, missing parameter trackid"},
        {"-initialmode tvmode -trackid 7", true, "race 1",
         "kind 2 tournament -1 armed 0 fps 0 video 0 track 7 weather 3 type 1", ""},
        {"-initialmode cashmode", true, "race 1",
         "kind 1 tournament 0 armed 0 fps 0 video 0 track 0 weather 0 type 0", ""},
        {"-initialmode cashvalidationmode", true, "race 1",
         "kind 4 tournament 0 armed 0 fps 0 video 0 track 0 weather 0 type 0", ""},
        {"-initialmode benchmarkmode", true, "race 1",
         "kind 5 tournament 0 armed 0 fps 30 video 0 track 0 weather 0 type 0", ""},
        {"-initialmode benchmarkmode -fps 60", true, "race 1",
         "kind 5 tournament 0 armed 0 fps 60 video 0 track 0 weather 0 type 0", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        GameStart start;
        ASSERT_TRUE(start.StartUp(c.options)) << start.Log();
        // Called apart from StartUp, because some rows expect this step alone to fail.
        EXPECT_EQ(start.game->PostStartup(*start.commandLine), c.result);
        if (*c.logged)
        {
            EXPECT_TRUE(start.Logged(c.logged)) << start.Log();
        }
        // Only a value that names no mode is told.
        EXPECT_EQ(start.Logged("unknown initial mode"), std::string(c.logged).rfind("unknown", 0) == 0)
            << start.Log();
        // The cast holds because the recording parts make every mode here as a RecordingMode. Rows
        // that fail leave the active name empty and skip the check.
        auto* active = static_cast<RecordingMode*>(start.game->GetMode());
        if (*c.active)
        {
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->name, c.active);
        }
        // Asserted rather than expected, since requests[0] is read below.
        ASSERT_EQ(start.parts->requests.size(), *c.request ? 1u : 0u);
        if (*c.request)
        {
            EXPECT_EQ(Describe(start.parts->requests[0]), c.request);
        }
    }
}

TEST(GameModes, EachSwitcherAsksForItsModeAndInitialisation)
{
    struct Case
    {
        const char* what;
        void (*start)(Game& game);
        const char* request;
        // False for the benchmark alone, for which InitRaceMode isn't called.
        bool initialised;
    };
    // Tournament 0 means different things to the switchers: StartVideoRace(0, 5, 4) takes it as no
    // tournament and asks for type 1, whereas StartValidationMode takes 0 as a real one (type 2)
    // and -1 as none (type 1).
    const Case cases[] = {
        {"training", [](Game& g) { g.StartTrainingRace(5, 4); },
         "kind 0 tournament 0 armed 0 fps 0 video 0 track 5 weather 4 type 0", true},
        {"qualifying", [](Game& g) { g.StartQualifyingRace(5, 4); },
         "kind 0 tournament 0 armed 0 fps 0 video 0 track 5 weather 4 type 1", true},
        {"tournament", [](Game& g) { g.StartTournamentRace(5, 4, 9); },
         "kind 0 tournament 9 armed 0 fps 0 video 0 track 5 weather 4 type 2", true},
        {"video of a tournament", [](Game& g) { g.StartVideoRace(9, 5, 4); },
         "kind 0 tournament 9 armed 0 fps 0 video 1 track 5 weather 4 type 2", true},
        {"video without a tournament", [](Game& g) { g.StartVideoRace(0, 5, 4); },
         "kind 0 tournament 0 armed 0 fps 0 video 1 track 5 weather 4 type 1", true},
        {"cash", [](Game& g) { g.StartCashMode(); },
         "kind 1 tournament 0 armed 0 fps 0 video 0 track 0 weather 0 type 0", true},
        {"tv", [](Game& g) { g.StartTvMode(5, 9); },
         "kind 2 tournament 9 armed 0 fps 0 video 0 track 5 weather 3 type 1", true},
        {"validation of tournament 0", [](Game& g) { g.StartValidationMode(5, 4, 0, true); },
         "kind 3 tournament 0 armed 1 fps 0 video 0 track 5 weather 4 type 2", true},
        {"validation without a tournament", [](Game& g) { g.StartValidationMode(5, 4, -1, false); },
         "kind 3 tournament -1 armed 0 fps 0 video 0 track 5 weather 4 type 1", true},
        {"cash validation", [](Game& g) { g.StartCashValidationMode(); },
         "kind 4 tournament 0 armed 0 fps 0 video 0 track 0 weather 0 type 0", true},
        {"benchmark", [](Game& g) { g.StartBenchmarkMode(25); },
         "kind 5 tournament 0 armed 0 fps 25 video 0 track 0 weather 0 type 0", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameStart start;
        // Starting in the menu gives an active mode to switch away from and leaves the request
        // list empty, so the switcher's request is the first.
        ASSERT_TRUE(start.Start("-initialmode menumode")) << start.Log();
        start.journal.clear();
        c.start(*start.game);
        ASSERT_EQ(start.parts->requests.size(), 1u);
        EXPECT_EQ(Describe(start.parts->requests[0]), c.request);
        EXPECT_EQ(start.parts->initialisations, c.initialised ? 1 : 0);
        EXPECT_EQ(start.game->GetMode(), start.game->GetRaceMode());
        // The menu is deactivated only after the new mode is created and initialised, so a failure
        // up to then can leave it active.
        const Journal expected = c.initialised
                                     ? Journal{"create race " + std::to_string(start.parts->requests[0].kind),
                                               "init race 1", "deactivate menu", "activate race 1"}
                                     : Journal{"create race 5", "deactivate menu", "activate race 1"};
        EXPECT_EQ(start.journal, expected);
    }
}

TEST(GameModes, AFailingInitialisationFreesTheNewModeAndKeepsTheActiveOne)
{
    {
        // The inner block ends this game before the next one starts, as each GameStart changes the
        // working directory of the process and restores it at its end.
        GameStart start;
        ASSERT_TRUE(start.Start("-initialmode menumode")) << start.Log();
        start.parts->initialises = false;
        start.journal.clear();
        start.game->StartTrainingRace(5, 4);
        EXPECT_EQ(start.journal, (Journal{"create race 0", "init race 1", "delete race 1"}));
        EXPECT_EQ(start.game->GetMode(), start.game->GetMenuMode());
        EXPECT_EQ(start.game->GetRaceMode(), nullptr);
    }

    // At post-start-up no mode was active: the splash starts.
    GameStart initial;
    // Set before Start, because the post-start-up already creates and initialises the race. Start
    // still succeeds: a failed initialisation isn't a failed start.
    initial.parts->initialises = false;
    ASSERT_TRUE(initial.Start("-initialmode racemode")) << initial.Log();
    EXPECT_EQ(initial.game->GetMode(), initial.game->GetSplashMode());
}

TEST(GameModes, ARaceModeIsFreedInTheFirstFrameAfterTheMenuBecameActive)
{
    GameStart start;
    ASSERT_TRUE(start.Start("-initialmode menumode")) << start.Log();
    start.game->StartTrainingRace(5, 4);
    Mode* race = start.game->GetRaceMode();
    ASSERT_EQ(start.game->GetMode(), race);
    // A frame with the race itself active must not free it.
    start.game->Update(0.01);
    EXPECT_EQ(start.game->GetRaceMode(), race);

    // The race hands control back from inside its own update and goes on
    // running: it is freed after the frame, and the next frame is the
    // menu's only.
    start.journal.clear();
    Game* game = start.game.get();
    static_cast<RecordingMode*>(race)->onUpdate = [game] { static_cast<RaceHost*>(game)->SwitchToMenu(); };
    start.game->Update(0.01);
    // "updated race 1" before "delete race 1" is the point: freeing the mode inside SwitchToMenu
    // would destroy the object, and the callback it is running, in the middle of its update.
    EXPECT_EQ(start.journal, (Journal{"update race 1", "deactivate race 1", "activate menu", "updated race 1",
                                      "delete race 1"}));
    EXPECT_EQ(start.game->GetMode(), start.game->GetMenuMode());
    EXPECT_EQ(start.game->GetRaceMode(), nullptr);
    start.journal.clear();
    start.game->Update(0.01);
    EXPECT_EQ(start.journal, Journal{"update menu"});

    // And the next race starts from the menu as the first did.
    start.journal.clear();
    start.game->StartQualifyingRace(6, 1);
    // RecordingParts numbers races by the requests so far, so this second one is "race 2".
    EXPECT_EQ(start.journal, (Journal{"create race 0", "init race 2", "deactivate menu", "activate race 2"}));
    start.journal.clear();
    start.game->Update(0.01);
    EXPECT_EQ(start.journal, Journal{"update race 2"});
}

TEST(GameModes, ASwitcherFreesTheRaceModeHeldBeforeMakingTheNext)
{
    GameStart start;
    ASSERT_TRUE(start.Start("-initialmode menumode")) << start.Log();
    start.game->StartTrainingRace(5, 4);
    // No Update follows, so the first race is inactive but still held when the next switcher runs.
    start.game->SetMode(start.game->GetMenuMode());
    start.journal.clear();
    // Before any frame freed the first race.
    start.game->StartTvMode(5, 1);
    // The old race goes before the new one is created, so the two never exist together. Its
    // deactivation came with SetMode, before the journal was cleared.
    EXPECT_EQ(start.journal, (Journal{"delete race 1", "create race 2", "init race 2", "deactivate menu",
                                      "activate race 2"}));
}

TEST(GameModes, ThePartsMakeTheRaceModesOfTheRequestedKinds)
{
    GameStart start;
    // Replaces the recording parts before the start-up uses them; start.parts isn't touched
    // afterwards, since the game was given ownership of what it points to.
    start.game->SetParts(std::make_unique<GameParts>());
    ASSERT_TRUE(start.StartUp()) << start.Log();
    start.game->StartTrainingRace(1, 0);
    auto* live = dynamic_cast<RaceLiveMode*>(start.game->GetRaceMode());
    ASSERT_NE(live, nullptr) << start.Log();
    EXPECT_EQ(start.game->GetMode(), live);
    EXPECT_EQ(live->raceType, 0);
    EXPECT_EQ(live->tournamentId, 0);

    // A track the edition does not know: the new mode is made and freed.
    start.game->StartQualifyingRace(99, 3);
    // The live race from before is gone too, as the switcher frees it first. The log check below
    // tells a failed initialisation from a failed creation, which would have been logged.
    EXPECT_EQ(start.game->GetRaceMode(), nullptr);
    EXPECT_FALSE(start.Logged("could not create race mode 0")) << start.Log();

    // The cash mode runs on the cash track whatever the request says.
    start.game->StartCashMode();
    auto* cash = dynamic_cast<CashMode*>(start.game->GetRaceMode());
    ASSERT_NE(cash, nullptr) << start.Log();
    EXPECT_EQ(start.game->GetMode(), cash);
    // The request for the cash mode carries track 0, weather 0 and type 0, so 18, 3 and 3 must
    // come from the mode's own set-up.
    EXPECT_EQ(cash->trackId, 18);
    EXPECT_EQ(cash->weather, 3);
    EXPECT_EQ(cash->raceType, 3);
    EXPECT_FALSE(start.Logged("could not create race mode 1")) << start.Log();

    // The TV mode records qualifying runs in weather 3.
    start.game->StartTvMode(7, 1);
    auto* tv = dynamic_cast<TvMode*>(start.game->GetRaceMode());
    ASSERT_NE(tv, nullptr) << start.Log();
    EXPECT_EQ(start.game->GetMode(), tv);
    EXPECT_EQ(tv->trackId, 7);
    EXPECT_EQ(tv->weather, 3);
    EXPECT_EQ(tv->raceType, 1);
    EXPECT_EQ(tv->tournamentId, 1);

    // The benchmark initialises itself on its track.
    start.game->StartBenchmarkMode(25);
    auto* benchmark = dynamic_cast<BenchmarkMode*>(start.game->GetRaceMode());
    ASSERT_NE(benchmark, nullptr) << start.Log();
    EXPECT_EQ(start.game->GetMode(), benchmark);
    EXPECT_EQ(benchmark->targetFrameRate, 25);
    // The request left the track at 0 and InitRaceMode isn't used for this kind, so 18 shows that
    // the mode did its own set-up.
    EXPECT_EQ(benchmark->trackId, 18);
    EXPECT_EQ(benchmark->raceType, 0);
}
