// What the live mode keeps of its runs: the training best in the profile and
// the training ghost made from it, the play statistics of every run, the
// sampled ad statistics, the online time window, and the balance of the ski
// values.

#include "game/race/live/RaceLiveModeSupport.h"

#include "engine/foundation/object/Main.h"

#include <limits>
#include <vector>

using namespace LiveTesting;

namespace
{

// Puts runs with chosen times, states and clock readings into the live mode and checks what it
// stores, reports or refuses. Stored runs are compared as encoded text, so a difference in any
// encoded field shows. Profiles must be started and a mode made before a run is built, since the
// run takes its race type from the mode and its track from the host. Most tests are tables whose
// cases share the player's profile, the host and the journal, so each case clears the part it
// checks. The balance of the ski values needs none of this and is tested without the fixture.
class RaceLiveModeRecordsTest : public LiveFixture
{
protected:
    void SetUp() override
    {
        LiveFixture::SetUp();
        Fm3::Main::Initialize();
    }

    // The text of a run of the player on the mode's track, weather and race
    // type with these checkpoint times.
    std::string RunText(const std::vector<int>& times, int finalTime = 0)
    {
        Fm3::Pointer<RaceData> run(new RaceData(playerData, host.knownTrack, Weather, mode->raceType, 0, 0));
        for (int t : times)
            run->mCheckpointTimes.Append(t);
        run->mFinalTime = finalTime;
        Fm3::String text;
        EXPECT_TRUE(RaceDataText::Encode(text, run));
        return text.GetText();
    }

    std::string StoredRun(Profile* profile)
    {
        Fm3::String text;
        if (!ProfileConfig::GetTrainingRace(profile, host.knownTrack, Weather, text))
            return "<none>";
        return text.GetText();
    }

    static constexpr int Weather = 1;
    Fm3::Pointer<PlayerData> playerData{new PlayerData};
};

} // namespace

TEST_F(RaceLiveModeRecordsTest, TheTrainingBestIsTheRunThatGotFurthestThenTheQuickest)
{
    struct BestCase
    {
        const char* what;
        // "<none>" for no stored run, "garbage" for one that does not
        // decode; else the stored run's checkpoint times.
        const char* stored;
        std::vector<int> storedTimes;
        std::vector<int> ownTimes;
        // Whether the own run takes the stored one's place. The number of checkpoints decides
        // first; at equal numbers the last checkpoint time does, and a tie keeps the stored run.
        // So {9000, 20000} does not replace {10000, 20000}, though its first time is better, while
        // {10000, 19999} does.
        bool replaced;
    };
    const BestCase cases[] = {
        {"none stored, an unfinished run", "<none>", {}, {}, true},
        {"none stored", "<none>", {}, {20000}, true},
        {"an undecodable stored run counts as none", "garbage", {}, {}, true},
        {"a stored run without checkpoints", "", {}, {}, true},
        {"further, slower and unfinished", "", {10000, 20000}, {15000, 30000, 45000}, true},
        {"less far, quicker", "", {10000, 20000, 30000}, {5000, 9000}, false},
        {"as far, quicker", "", {10000, 20000}, {10000, 19999}, true},
        {"as far, as quick", "", {10000, 20000}, {9000, 20000}, false},
        {"as far, slower", "", {10000, 20000}, {9000, 20001}, false},
        {"no checkpoint against one", "", {10000}, {}, false},
    };
    StartProfiles();
    for (const BestCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new mode for each case, so that the own racer added below starts with a record without
        // checkpoints.
        MakeMode(RaceLiveMode::Training, 0, false, Weather);
        // The profile outlives the mode, so the run left by the case before has to be removed.
        ProfileConfig::RemoveTrainingRaces(player, host.knownTrack, Weather);
        std::string before = "<none>";
        if (std::string(c.stored) == "garbage")
            before = "garbage";
        else if (std::string(c.stored).empty())
            before = RunText(c.storedTimes);
        if (before != "<none>")
        {
            ASSERT_TRUE(ProfileConfig::SetTrainingRace(player, host.knownTrack, Weather,
                                                       Fm3::String(before.c_str())));
        }
        InputRacer* own = mode->AddOwnRacer(&journal);
        // The run is stored under its track and weather, so the record must carry the same pair
        // that StoredRun asks for.
        own->GetRecord()->mTrackId = host.knownTrack;
        own->GetRecord()->mWeatherId = Weather;
        for (int t : c.ownTimes)
            own->GetRecord()->mCheckpointTimes.Append(t);
        Fm3::String ownText;
        ASSERT_TRUE(RaceDataText::Encode(ownText, own->GetRecord()));
        // With the file gone, whatever is read from this path after the call was written by
        // StoreTrainingBest. A missing file reads as empty text, which is how "nothing saved" is
        // checked.
        std::remove(profilePath.c_str());

        mode->StoreTrainingBest();

        const std::string after = StoredRun(player);
        if (c.replaced)
        {
            EXPECT_EQ(after, ownText.GetText());
            // The profiles were saved with it.
            EXPECT_NE(ReadFileText(profilePath).find(ownText.GetText()), std::string::npos);
        }
        else
        {
            EXPECT_EQ(after, before);
            EXPECT_EQ(ReadFileText(profilePath), "") << "nothing saved";
        }
    }

    // Without an own skier nothing is stored.
    MakeMode(RaceLiveMode::Training, 0, false, Weather);
    ProfileConfig::RemoveTrainingRaces(player, host.knownTrack, Weather);
    mode->StoreTrainingBest();
    EXPECT_EQ(StoredRun(player), "<none>");
}

TEST_F(RaceLiveModeRecordsTest, TheTrainingGhostComesFromTheStoredRun)
{
    StartProfiles();
    Profile* other = profiles->Add(Fm3::String("Other"));
    ASSERT_NE(other, nullptr);
    MakeMode(RaceLiveMode::Training, 0, false, Weather);
    // The two runs differ in their final times, so the time alone tells whose run became the
    // ghost.
    const std::string own = RunText({11000}, 11000);
    const std::string others = RunText({22000}, 22000);
    ProfileConfig::SetTrainingRace(player, host.knownTrack, Weather, Fm3::String(own.c_str()));
    ProfileConfig::SetTrainingRace(other, host.knownTrack, Weather, Fm3::String(others.c_str()));

    struct GhostCase
    {
        const char* what;
        bool ownGhost;
        const char* ghostProfile;
        // The ghost's final time, 0 for none.
        int ghost;
    } const cases[] = {
        {"the own run", true, "Other", 11000},
        {"the ghost profile's run when the own ghost is off", false, "Other", 22000},
        {"no ghost profile", false, "Nobody", 0},
    };
    for (const GhostCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Loading adds to the mode's ghosts, so they are cleared first to keep the count at 0 or
        // 1.
        mode->ClearGhosts();
        ProfileConfig::SetShowOwnGhost(player, c.ownGhost ? 1 : 0);
        ProfileConfig::SetGhostProfileName(player, Fm3::String(c.ghostProfile));
        mode->LoadTrainingGhost();
        ASSERT_EQ(mode->GetGhostCount(), c.ghost ? 1 : 0);
        if (c.ghost)
        {
            EXPECT_EQ(mode->GetGhost(0)->mFinalTime, c.ghost);
        }
    }

    // A stored text that does not decode is reported and adds no ghost.
    mode->ClearGhosts();
    // The broken text goes into the player's own profile, so the own ghost has to be on for it to
    // be read at all.
    ProfileConfig::SetShowOwnGhost(player, 1);
    ProfileConfig::SetTrainingRace(player, host.knownTrack, Weather, Fm3::String("not a run"));
    LineCapture log;
    mode->LoadTrainingGhost();
    EXPECT_TRUE(log.Contains("invalid training racedata, trackId=7"));
    EXPECT_EQ(mode->GetGhostCount(), 0);

    // No stored run: nothing, nothing reported.
    ProfileConfig::RemoveTrainingRaces(player, host.knownTrack, Weather);
    // Without clearing, the line reported for the broken text would still be there and the last
    // check would fail.
    log.Clear();
    mode->LoadTrainingGhost();
    EXPECT_EQ(mode->GetGhostCount(), 0);
    EXPECT_FALSE(log.Contains("invalid training racedata, trackId=7"));
}

TEST_F(RaceLiveModeRecordsTest, EveryStoppedRunIsOnePlayStatisticsRecord)
{
    struct StatisticsCase
    {
        const char* what;
        int raceType;
        int tournament;
        RaceData::RunStatus status;
        // -1 stands for a run outside a tournament.
        int tournamentId;
        // 1 for training, 0 for both online race types.
        int mode;
        int finishes;
    } const cases[] = {
        {"training, finished", RaceLiveMode::Training, 0, RaceData::Finished, -1, 1, 1},
        {"training, out", RaceLiveMode::Training, 0, RaceData::Out, -1, 1, 0},
        {"qualification, finished", RaceLiveMode::Qualification, 0, RaceData::Finished, -1, 0, 1},
        {"qualification, stopped", RaceLiveMode::Qualification, 0, RaceData::Stopped, -1, 0, 0},
        {"tournament, finished", RaceLiveMode::Tournament, 31, RaceData::Finished, 31, 0, 1},
        {"tournament, out", RaceLiveMode::Tournament, 31, RaceData::Out, 31, 0, 0},
    };
    for (const StatisticsCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.playStatistics.clear();
        // The mode is given weather 2 and the run weather 3, so the record shows which of the two
        // it was filled from.
        MakeMode(c.raceType, c.tournament, false, 2);
        Fm3::Pointer<RaceData> run(new RaceData(playerData, host.knownTrack, 3, c.raceType, 0, 0));
        run->mStatus = c.status;
        run->mFinalTime = 83456;
        run->mDistance = 1512;
        mode->AddPlayStatistics(run);
        ASSERT_EQ(host.playStatistics.size(), 1u);
        const Fm3::OfflineStatRecord& record = host.playStatistics[0];
        EXPECT_EQ(record.trackId, host.knownTrack);
        EXPECT_EQ(record.tournamentId, c.tournamentId);
        EXPECT_EQ(record.weatherId, 3) << "the run's weather";
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.time, 83456);
        EXPECT_EQ(record.meters, 1512);
        // A run counts as one start and one lap however it ended; only the finish depends on the
        // status.
        EXPECT_EQ(record.starts, 1);
        EXPECT_EQ(record.finishes, c.finishes);
        EXPECT_EQ(record.laps, 1);
    }
}

TEST_F(RaceLiveModeRecordsTest, AboutOneOnlineRaceInTenKeepsItsAdStatistics)
{
    struct AdCase
    {
        const char* what;
        int raceType;
        // The clock in seconds decides about the sampling. In whole milliseconds, with the
        // fraction cut off, the cases fit a test for a multiple of ten: 12250 is kept and so is
        // 12250.5, while 12125 leaves 5 and 12312.5 leaves 2. Training is not kept even at 12250.
        double time;
        int key;
        bool stored;
    } const cases[] = {
        {"qualification at 12250 ms", RaceLiveMode::Qualification, 12.25, 0, true},
        {"tournament at 12250 ms, a replay", RaceLiveMode::Tournament, 12.25, 1, true},
        {"qualification at 0 ms", RaceLiveMode::Qualification, 0.0, 0, true},
        {"qualification at 12125 ms", RaceLiveMode::Qualification, 12.125, 0, false},
        {"qualification at 12250.5 ms, truncated", RaceLiveMode::Qualification, 12.2505, 0, true},
        {"qualification at 12312.5 ms", RaceLiveMode::Qualification, 12.3125, 0, false},
        {"training at 12250 ms", RaceLiveMode::Training, 12.25, 0, false},
    };
    for (const AdCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakeMode(c.raceType, c.raceType == RaceLiveMode::Tournament ? 4 : 0);
        mode->mpAdStatistics = Ads();
        application.SetTime(c.time);
        journal.clear();
        mode->StoreAdStatistics(c.key);
        std::vector<std::string> expected;
        if (c.stored)
            expected.push_back("StoreAdStatistics 7 " + std::to_string(c.key));
        // The statistics are reset whether or not they were stored, and after the storing, so the
        // next race starts from nothing.
        expected.push_back("ads Reset");
        EXPECT_EQ(journal, expected);
    }
}

TEST_F(RaceLiveModeRecordsTest, TheOnlineTimeWindow)
{
    MakeMode(RaceLiveMode::Qualification);
    // The lowest double marks a closed window: no clock time lies before it, so even a demand for
    // 0 s fails.
    EXPECT_EQ(mode->onlineDeadline, std::numeric_limits<double>::lowest());
    EXPECT_FALSE(mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft));
    EXPECT_EQ(mode->credit, 0);

    application.SetTime(100.0);
    // The first argument is a span counted from now: 100 + 1320 = 1420. The time left must be
    // greater than the limit and not equal to it, so at 759 the 661 s pass and at 760 the 660 s do
    // not.
    mode->SetOnlineDeadline(1320.0, 42);
    EXPECT_EQ(mode->credit, 42);
    EXPECT_EQ(mode->onlineDeadline, 1420.0);
    application.SetTime(759.0);
    EXPECT_TRUE(mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft)) << "661 s left";
    application.SetTime(760.0);
    EXPECT_FALSE(mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft)) << "exactly 660 s left";
    application.SetTime(761.0);
    EXPECT_FALSE(mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft)) << "659 s left";

    // A refused credit: the window is closed.
    mode->SetOnlineDeadline(std::numeric_limits<double>::lowest(), 0);
    EXPECT_EQ(mode->credit, 0);
    EXPECT_FALSE(mode->HasOnlineTimeLeft(0.0));

    // Init starts without credit and time.
    mode->SetOnlineDeadline(1320.0, 42);
    ASSERT_TRUE(mode->Init(5, false, host.knownTrack, 0, RaceLiveMode::Tournament));
    EXPECT_EQ(mode->credit, 0);
    EXPECT_EQ(mode->onlineDeadline, std::numeric_limits<double>::lowest());
    EXPECT_EQ(mode->tournamentId, 5);
}

TEST(RaceLiveModeBalanceTest, TheSkiValuesAddUpToAtMostOneHundred)
{
    struct BalanceCase
    {
        // The last number names the value the player moved: 0 carve, 1 grip, 2 speed. It keeps its
        // clamped amount and the other two make room.
        int carve, grip, speed, changed;
        int outCarve, outGrip, outSpeed;
    } const cases[] = {
        {90, 20, 10, 0, 90, 0, 10},
        {90, 5, 30, 0, 90, 5, 5},
        {90, 20, 20, 0, 90, 0, 10},
        {100, 30, 40, 0, 100, 0, 0},
        {120, 0, 0, 2, 100, 0, 0},
        // A sum of 100 or less stays; each value is clamped first.
        {30, 30, 30, 0, 30, 30, 30},
        {-10, 50, 50, 0, 0, 50, 50},
        {40, 130, 0, 1, 0, 100, 0},
        // Equal others: the one after the changed one gives.
        {40, 40, 40, 2, 20, 40, 40},
        {40, 40, 40, 1, 40, 40, 20},
        // The larger gives first, also when it comes before the changed one.
        {50, 30, 40, 1, 30, 30, 40},
        // All at the top: the changed one keeps its 100.
        {100, 100, 100, 1, 0, 100, 0},
    };
    // Each value is first held within 0 to 100, then what the sum has above 100 is taken from the
    // larger of the other two, and the rest from the smaller. For 90, 20, 20 with carve changed,
    // 30 is too much: grip comes after carve and gives its 20, speed gives 10. The order wraps
    // around, so after speed comes carve.
    for (const BalanceCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.carve) + " " + std::to_string(c.grip) + " " + std::to_string(c.speed) +
                     " changed " + std::to_string(c.changed));
        // The values are changed in place, so the case's numbers are copied and stay as they were
        // for the trace.
        int carve = c.carve;
        int grip = c.grip;
        int speed = c.speed;
        RaceLiveMode::BalanceSkiValues(carve, grip, speed, c.changed);
        EXPECT_EQ(carve, c.outCarve);
        EXPECT_EQ(grip, c.outGrip);
        EXPECT_EQ(speed, c.outSpeed);
    }
}
