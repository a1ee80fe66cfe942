// The countdown of a live run: the player's data from the profile, the own
// skier against the best time, the ghosts, the two name lines, the start
// beep, the deadline held to 660 s, the accelerate key, Escape and the
// developer's layout digits.

#include "game/race/live/run/LiveRunSupport.h"

#include "game/physics/avatar/AvatarSettings.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"

#include <cstdint>
#include <limits>

using namespace LiveRunTesting;

namespace LiveCountdownTesting
{

// The edition's avatar with four regular dresses and an extra one, three
// skis and no extra ski.
class CountdownAvatar : public AvatarSettings
{
public:
    int GetDressCount() const override { return 4; }
    const Fm3::String& GetDressName() const override { return extraDress; }
    int GetSkiCount() const override { return 3; }
    const Fm3::String& GetSkiName() const override { return none; }
    const Fm3::String& GetShirtName() const override { return none; }
    const Fm3::String& GetHelmetName() const override { return none; }
    int GetViewDistance() const override { return 0; }
    int GetScenery() const override { return 0; }
    int GetPolyShadowLevel() const override { return 0; }
    int GetParticles() const override { return 0; }
    const SkierAnimations& GetSkierAnimations() const override { return animations; }
    void SetSkierAnimations(const SkierAnimations& value) override { animations = value; }

    static inline CountdownAvatar* installed = nullptr;
    static AvatarSettings* Get() { return installed; }

    Fm3::String extraDress{"gala"};
    Fm3::String none;
    SkierAnimations animations;
};

class LiveCountdownTest : public LiveRunFixture
{
protected:
    void TearDown() override
    {
        AvatarSettings::RegisterAccessor(nullptr);
        CountdownAvatar::installed = nullptr;
        LiveRunFixture::TearDown();
    }

    // An online race whose server gave the ghost rows and the ghost.
    void OnlineRace()
    {
        MakeMode(RaceLiveMode::Qualification);
        live->ghostRows.Append(Fm3::GhostListEntry{1, u"Rival", 61000, 0.0f, 0});
        live->ghostRows.Append(Fm3::GhostListEntry{5, u"Annie", 65000, 6.5f, 0});
        live->AddGhost(LiveRunRecord("Rival", 1, 2, {20000, 40000, 61000}, 61000), false);
        live->SetOnlineDeadline(5000.0, 77);
    }
};

} // namespace LiveCountdownTesting

using namespace LiveCountdownTesting;

TEST_F(LiveCountdownTest, ThePlayerComesFromTheProfileWithStylesHeldToTheEditionAndBalancedSkis)
{
    CountdownAvatar avatar;
    CountdownAvatar::installed = &avatar;
    AvatarSettings::RegisterAccessor(&CountdownAvatar::Get);
    struct Case
    {
        const char16_t* nickname;
        int suit, ski;
        const char* name;
        int heldSuit, heldSki;
    } cases[] = {
        // Four dresses and the extra one: 5 styles; three skis.
        {u"", 9, -1, "Anna", 4, 2},
        {u"Speedy", 4, 2, "Speedy", 4, 2},
        {u"Speedy", 0, 3, "Speedy", 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProfileConfig::SetNickname(profile, c.nickname);
        ProfileConfig::SetGender(profile, 1);
        ProfileConfig::SetSuitStyle(profile, c.suit);
        ProfileConfig::SetSkiStyle(profile, c.ski);
        ProfileConfig::SetSuitHue(profile, 0.25f);
        ProfileConfig::SetDetailHue(profile, 0.5f);
        ProfileConfig::SetSkiCarve(profile, 90);
        ProfileConfig::SetSkiGrip(profile, 20);
        ProfileConfig::SetSkiSpeed(profile, 10);
        Fm3::Pointer<PlayerData> player(StateRaceLiveStarting::CreatePlayerData(profile));
        EXPECT_EQ(SystemDoubles::Narrow(player->mName), c.name);
        EXPECT_EQ(std::string(player->mEdition.GetText()), "demo");
        EXPECT_TRUE(player->mGender);
        EXPECT_EQ(player->mSuitStyle, c.heldSuit);
        EXPECT_EQ(player->mSkiStyle, c.heldSki);
        EXPECT_EQ(player->mSuitHue, 0.25f);
        EXPECT_EQ(player->mDetailHue, 0.5f);
        // The grip gives way to the carve.
        EXPECT_EQ(player->mCarve, 90);
        EXPECT_EQ(player->mGrip, 0);
        EXPECT_EQ(player->mSpeed, 10);
    }
}

TEST_F(LiveCountdownTest, OnlineTheOwnSkierRacesTheServersGhostUnderTheTwoNameLinesAndTheBeep)
{
    LineCapture log;
    OnlineRace();
    ProfileConfig::SetShowGhosts(profile, 0);
    Enter<StateRaceLiveStarting>();
    auto* countdown = Top<StateRaceLiveStarting>();
    ASSERT_NE(countdown, nullptr);

    // The best time is the own row's; the hidden ghost races without physics.
    EXPECT_TRUE(Has("CreateOwnSkier 65000"));
    EXPECT_TRUE(Has("CreateGhostAvatars hidden"));
    EXPECT_TRUE(log.Contains("besttime: 65000"));
    ASSERT_EQ(live->GetAvatarCount(), 2);
    EXPECT_EQ(live->GetAvatar(0), live->own);
    EXPECT_EQ(live->GetFocusAvatar(), live->own);
    EXPECT_EQ(live->GetOwnSkier(), live->own);
    EXPECT_EQ(live->own->GetRecord()->mCredit, 77);
    EXPECT_EQ(live->GetAvatar(1)->GetRecordedRecord()->mFinalTime, 61000);
    EXPECT_EQ(live->cameraMode, 1);
    EXPECT_EQ(live->paused, 0);
    EXPECT_EQ(SystemDoubles::Narrow(live->player->mName), "Anna");

    // The player's own line shows the run to come: his name, no time yet
    // (not his best of row 1); the ghost's line shows row 0.
    EXPECT_EQ(live->GetHudLayout(), 1);
    EXPECT_EQ(DialogText(live->GetNameLine(), "name"), "Anna");
    EXPECT_EQ(DialogText(live->GetNameLine(), "time"), " 0:00.000");
    EXPECT_EQ(DialogText(live->GetGhostLine(), "name"), "Rival");
    EXPECT_EQ(DialogText(live->GetGhostLine(), "time"), " 1:01.000");
    EXPECT_EQ(beep->request, Fm3::Channel::RequestPlay);

    // The server granted 5000 s; the countdown looks 660 s ahead at most.
    EXPECT_EQ(countdown->deadline, 1660);
    EXPECT_EQ(countdown->accelerateKey, AccelerateKey);

    // Nothing happens until the accelerate key goes down.
    countdown->Update(0.02);
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    system.keysDown[AccelerateKey] = true;
    countdown->Update(0.02);
    EXPECT_EQ(TopName(), "StateRaceLiveRacing");
    EXPECT_TRUE(Has("own StartPhysics"));
    EXPECT_TRUE(Has("own input 2 1"));
    EXPECT_EQ(live->GetFocusAvatar(), live->own);
    EXPECT_EQ(live->cameraMode, 1);
    EXPECT_EQ(Top<StateRaceLiveRacing>()->deadline, 1660);
}

TEST_F(LiveCountdownTest, OnlineTheRacersOfTheLastRunRaceAgainWhenNoNewGhostCame)
{
    OnlineRace();
    Enter<StateRaceLiveStarting>();
    ASSERT_EQ(live->GetAvatarCount(), 2);
    EXPECT_EQ(live->GetGhostCount(), 0);
    // A restart: the queue is empty, so the ghost's run is queued again, the
    // own run left out.
    Enter<StateRaceLiveStarting>();
    ASSERT_EQ(live->GetAvatarCount(), 2);
    EXPECT_EQ(live->GetAvatar(1)->GetRecordedRecord()->mFinalTime, 61000);
    EXPECT_EQ(live->GetAvatar(0), live->own);
}

TEST_F(LiveCountdownTest, InTrainingTheKeptRunIsTheGhostAndItsTimeTheBestOnlyWhenFinished)
{
    struct Case
    {
        RaceData::RunStatus status;
        const char* created;
    } cases[] = {
        {RaceData::Finished, "CreateOwnSkier 70000"},
        {RaceData::Out, "CreateOwnSkier 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.created);
        journal.clear();
        Fm3::Pointer<RaceData> kept = LiveRunRecord("Anna", 0, 2, {30000, 50000}, 70000, c.status);
        ASSERT_TRUE(ProfileConfig::SetTrainingRace(profile, 7, 2, Fm3::String(LiveRunText(kept).c_str())));
        MakeMode(RaceLiveMode::Training);
        // A ghost left from before goes.
        live->AddGhost(LiveRunRecord("Old", 0, 2, {1}, 1), false);
        Enter<StateRaceLiveStarting>();
        EXPECT_TRUE(Has(c.created));
        EXPECT_TRUE(Has("CreateGhostAvatars"));
        ASSERT_EQ(live->GetAvatarCount(), 2);
        EXPECT_EQ(live->GetAvatar(1)->GetRecordedRecord()->mFinalTime, 70000);
        // The player's line before the start: his name and no time, the
        // kept run's time being the ghost's.
        EXPECT_EQ(DialogText(live->GetNameLine(), "name"), SystemDoubles::Narrow(live->player->mName));
        EXPECT_EQ(DialogText(live->GetNameLine(), "time"), " 0:00.000");
        live->CloseHudElements();
        live.reset();
    }
}

TEST_F(LiveCountdownTest, TheDeadlineIsTheOnlineOneInWholeSecondsAtMost660AheadAndAlwaysAnInt32)
{
    const double lowest = std::numeric_limits<double>::lowest();
    struct Case
    {
        double deadline;
        double now;
        std::int32_t expected;
    } cases[] = {
        {6000.0, 1000.0, 1660},
        {1300.7, 1000.0, 1300},
        {1660.9, 1000.0, 1660},
        // Training, and after the server refused the credit.
        {lowest, 1000.0, std::numeric_limits<std::int32_t>::min()},
        {1e300, 1e300, std::numeric_limits<std::int32_t>::max()},
        {-5e9, -5e9, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deadline);
        EXPECT_EQ(StateRaceLiveStarting::CappedDeadline(c.deadline, c.now), c.expected);
    }

    // A training countdown keeps the most negative deadline of its mode.
    MakeMode(RaceLiveMode::Training);
    ASSERT_EQ(live->onlineDeadline, lowest);
    Enter<StateRaceLiveStarting>();
    EXPECT_EQ(Top<StateRaceLiveStarting>()->deadline, std::numeric_limits<std::int32_t>::min());
    Top<StateRaceLiveStarting>()->Update(0.02);
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
}

TEST_F(LiveCountdownTest, EscapeReturnsToTheStartMenuAndHandsTheRaceAdsOn)
{
    OnlineRace();
    Enter<StateRaceLiveStarting>();
    // A pressed Escape does nothing; its release leaves.
    Key(KeyEscape, 0, 1);
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    Key(KeyEscape);
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
    EXPECT_TRUE(Has("ads Reset"));
    // The application's clock ends in 0 ms in an online race: kept.
    EXPECT_TRUE(Has("StoreAdStatistics 7 0"));
    EXPECT_EQ(live->paused, 0);
}

TEST_F(LiveCountdownTest, TheDevelopersDigitsChooseTheHudLayout)
{
    OnlineRace();
    Enter<StateRaceLiveStarting>();
    Key(56, u'5');
    EXPECT_EQ(live->GetHudLayout(), 1);
    application.developer = true;
    Key(56, u'5');
    EXPECT_EQ(live->GetHudLayout(), 5);
    Key(56, u'0');
    EXPECT_EQ(live->GetHudLayout(), 0);
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    application.developer = false;
}
