// The cash opponents of the server seed against a player who skis the
// cash track from the keyboard: each opponent's run is clean (no fall, no
// missed gate) and ends within the times the cash help tells; a clean
// keyboard run (keys only, looked at and changed four times a second) and
// even a run that only holds the accelerate key, falls and all, end before
// the fastest of them. The cash help tells those times.

#include "engine/foundation/LogCapture.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "tools/demodata/EditionTestSupport.h"
#include "tools/demodata/gui/screens/EditionScreens.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/run/PilotKeys.h"
#include "tools/demodata/run/ServerSeed.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/track/EditionTrack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{

using DemoData::ServerSeed;

constexpr int CashTrack = 18;
constexpr int CashWeather = 3;
constexpr int CashRace = 3;

class CashOpponentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        log = std::make_unique<LogTesting::LogCapture>();
        folder = log->directory + "/demo";
        written = EditionTesting::WriteEdition(folder);
    }
    static void TearDownTestSuite() { log.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(written);
        for (const DemoData::EditionTrack& candidate : DemoData::EditionTrack::All())
        {
            if (candidate.config.id == CashTrack)
                track = candidate;
        }
        ASSERT_EQ(track.config.id, CashTrack);
        data.track.id = CashTrack;
        std::string error;
        ASSERT_TRUE(data.Load(folder, error)) << error;
    }

    // A cash run steered from the keys the function sets; its record.
    const RaceData& Ski(DemoData::DemoRun& run, const std::function<void(double, Fm3::Skier&)>& keys)
    {
        Fm3::Skier* skier = &run.GetSkier();
        run.SetPilot([&keys, skier](double time) { keys(time, *skier); });
        run.RunToEnd(240.0, {}, 0.02, nullptr);
        return *skier->GetRecord();
    }

    static inline std::unique_ptr<LogTesting::LogCapture> log;
    static inline std::string folder;
    static inline bool written = false;
    DemoData::EditionTrack track;
    DemoData::DemoDataSet data;
};

class CashOpponentRunTest : public CashOpponentTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(CashOpponentRunTest, SkisCleanlyWithinTheTimesTheHelpTells)
{
    ServerSeed::Run opponent;
    opponent.nickname = GetParam();
    opponent.track = CashTrack;
    opponent.weather = CashWeather;
    opponent.raceType = CashRace;
    opponent.credit = 7;
    std::string error;
    ASSERT_TRUE(ServerSeed::RecordPilotRun(folder, opponent, error)) << error;
    EXPECT_EQ(opponent.faults, 0);
    EXPECT_GE(opponent.time, ServerSeed::CashOpponentFastest);
    EXPECT_LE(opponent.time, ServerSeed::CashOpponentSlowest);
}

INSTANTIATE_TEST_SUITE_P(Opponents, CashOpponentRunTest, testing::Values("Avalanche", "Birch", "Cornice"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

// The cash help tells these times in both languages.
TEST(CashOpponentHelp, TellsTheOpponentsTimes)
{
    const std::string fastest = std::to_string(ServerSeed::CashOpponentFastest / 1000);
    const std::string slowest = std::to_string(ServerSeed::CashOpponentSlowest / 1000);
    bool found = false;
    for (const DemoData::ScreenText& text : DemoData::EditionScreens::AllTexts())
    {
        if (text.id != "message_cash_help")
            continue;
        found = true;
        EXPECT_NE(text.en.find("in " + fastest + " to " + slowest + " seconds"), std::string::npos)
            << text.en;
        EXPECT_NE(text.de.find("in " + fastest + " bis " + slowest + " Sekunden"), std::string::npos)
            << text.de;
    }
    EXPECT_TRUE(found);
}

TEST_F(CashOpponentTest, AKeyboardPlayerEndsBeforeTheFastestOpponent)
{
    // The player: the edition's pilot, but looking and pressing keys only
    // every quarter of a second.
    DemoData::EditionPilot player(track);
    double looked = -1.0;
    DemoData::DemoRun keyboard(data, CashWeather, 5, CashRace);
    const RaceData& clean = Ski(keyboard,
                                [&](double time, Fm3::Skier& skier)
                                {
                                    if (looked >= 0.0 && time < looked + 0.25 - 1e-9)
                                        return;
                                    looked = time;
                                    player.Steer(time, skier);
                                });
    ASSERT_EQ(clean.mStatus, RaceData::Finished);
    EXPECT_EQ(clean.mFaultCount, 0);
    // Well ahead: a player who turns less tightly still wins.
    EXPECT_LT(clean.mFinalTime, ServerSeed::CashOpponentFastest - 5000);

    // Only the accelerate key, from the start to the finish.
    DemoData::PilotKeys keys;
    DemoData::DemoRun held(data, CashWeather, 6, CashRace);
    const RaceData& tuck =
        Ski(held, [&keys](double, Fm3::Skier& skier) { keys.Set(skier, DemoData::KeyAccelerate, true); });
    ASSERT_EQ(tuck.mStatus, RaceData::Finished);
    EXPECT_GT(tuck.mFaultCount, 0);
    EXPECT_LT(tuck.mFinalTime, ServerSeed::CashOpponentFastest);
}

} // namespace
