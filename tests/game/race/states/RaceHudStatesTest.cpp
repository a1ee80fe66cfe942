// The racing and jump HUDs of a scripted focus racer: the layout machine
// from the start over the checkpoints, the name, speed and ghost lines, and
// the jump length.

#include "game/race/RaceHudSupport.h"

#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/race/states/StateRaceRacing.h"
#include "game/race/states/StateRaceReplay.h"
#include "game/race/states/StateRaceStarting.h"
#include "tools/demodata/set/EditionFiles.h"

using namespace RaceTesting;

namespace
{

class HudCountdown : public StateRaceStarting
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(HudCountdown, "HudCountdown", StateRaceStarting)

class RaceHudStatesTest : public RaceHudFixture
{
protected:
    void SetUp() override
    {
        RaceHudFixture::SetUp();
        racing = new StateRaceRacing;
        mode->RegisterState(racing);
        mode->RegisterState(new HudCountdown);
        player = AddNamedRacer("player");
        mode->SetFocusAvatar(player);
        mode->SetState(&HudCountdown::ClassType());
        mode->SetState(&StateRaceRacing::ClassType());
    }
    void TearDown() override
    {
        if (mode)
            mode->SetState(&HudCountdown::ClassType());
        RaceHudFixture::TearDown();
    }

    // One frame of the racing state with the focus racer at that race time
    // (ms) and track position (m), then the GUI's (which links what was made).
    void Frame(int ms, double position)
    {
        player->runTime = ms;
        player->trackPosition = position;
        mode->raceClock = ms / 1000.0;
        racing->Update(0.02);
        gui->Update(0.0);
    }

    std::string NameLine(const char* id) const { return Text(mode->GetNameLine(), id); }
    std::string GhostLine(const char* id) const { return Text(mode->GetGhostLine(), id); }
    Fm3::GuiElement* Jump() const { return racing->GetDialog(); }

    StateRaceRacing* racing = nullptr;
    FakeRacer* player = nullptr;
};

} // namespace

TEST_F(RaceHudStatesTest, TheStartLayoutGivesWayToRacingAfter3000Ms)
{
    mode->CreateHudLayout(1, false);
    Frame(3000, 10.0);
    EXPECT_EQ(mode->GetHudLayout(), 1);
    EXPECT_EQ(NameLine("time"), " 0:03.0");
    Frame(3001, 10.0);
    EXPECT_EQ(mode->GetHudLayout(), 2);
    EXPECT_EQ(mode->GetNameLine(), mode->GetHudElement(RaceMode::HudPlayerTime));
}

TEST_F(RaceHudStatesTest, TheCheckpointLayoutOpensLessThan100MetresAheadAndLasts5000Ms)
{
    // The first checkpoint lies at 300 m.
    mode->CreateHudLayout(2, false);
    Frame(20000, 200.0);
    EXPECT_EQ(mode->GetHudLayout(), 2) << "exactly 100 m ahead";
    Frame(20100, 201.0);
    EXPECT_EQ(mode->GetHudLayout(), 3);
    EXPECT_EQ(racing->checkpointTime, 20100);
    EXPECT_EQ(racing->lastCheckpoint, -1);

    Frame(25100, 330.0);
    EXPECT_EQ(mode->GetHudLayout(), 3) << "5000 ms later";
    Frame(25101, 331.0);
    EXPECT_EQ(mode->GetHudLayout(), 2);
    EXPECT_EQ(racing->lastCheckpoint, 0);

    // The next one, at 900 m, opens it again; one passed long ago does not.
    Frame(30000, 700.0);
    EXPECT_EQ(mode->GetHudLayout(), 2);
    Frame(40000, 850.0);
    EXPECT_EQ(mode->GetHudLayout(), 3);
}

TEST_F(RaceHudStatesTest, TheNameLineShowsTheRunningTimeAndAtACheckpointTheTimeThere)
{
    player->speed = 25000;
    mode->CreateHudLayout(2, false);
    Frame(12345, 100.0);
    EXPECT_EQ(NameLine("name"), "player");
    EXPECT_EQ(NameLine("time"), " 0:12.3");
    EXPECT_EQ(Text(mode->GetHudElement(RaceMode::HudPlayerSpeed), "kmh"), "90");

    Frame(40000, 250.0);
    ASSERT_EQ(mode->GetHudLayout(), 3);
    EXPECT_EQ(NameLine("time"), " 0:40.0") << "before the checkpoint";
    player->GetRecord()->mCheckpointTimes.Append(41234);
    player->speed = 10000;
    Frame(41300, 301.0);
    EXPECT_EQ(NameLine("time"), " 0:41.234");
    EXPECT_EQ(Text(mode->GetHudElement(RaceMode::HudPlayerSpeed), "kmh"), "90") << "held at the checkpoint";
}

// At each checkpoint the name line shows the racer's country flag: a flag
// that shows that picture already keeps its copy, another edition's flag
// replaces it.
TEST_F(RaceHudStatesTest, TheCheckpointLineShowsTheRacersFlagAndKeepsTheCopyOfTheSameOne)
{
    host.flags["demo"] = DemoData::EditionFiles::FlagSource;
    host.flags["other"] = "colorbar";
    player->GetRecord()->mpPlayerData->mEdition = Fm3::String("demo");
    auto flag = [&]
    {
        auto* line = mode->GetNameLine();
        Fm3::GuiElement* found = line ? line->FindElement(Fm3::String("flag"), Fm3::GuiImage::ClassType()) : nullptr;
        return static_cast<Fm3::GuiImage*>(found);
    };
    mode->CreateHudLayout(2, false);
    Frame(20100, 201.0);
    ASSERT_EQ(mode->GetHudLayout(), 3);
    ASSERT_NE(flag(), nullptr);
    const Fm3::Pointer<Fm3::Node> first(flag()->GetPicture());
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_STREQ(flag()->GetSrc().GetText(), DemoData::EditionFiles::FlagSource);

    // The next checkpoint's layout: the same flag, the same copy.
    Frame(25101, 331.0);
    ASSERT_EQ(mode->GetHudLayout(), 2);
    Frame(40000, 850.0);
    ASSERT_EQ(mode->GetHudLayout(), 3);
    EXPECT_EQ(flag()->GetPicture(), first.Get());

    player->GetRecord()->mpPlayerData->mEdition = Fm3::String("other");
    Frame(45001, 910.0);
    ASSERT_EQ(mode->GetHudLayout(), 2);
    Frame(50000, 1450.0);
    ASSERT_EQ(mode->GetHudLayout(), 3);
    EXPECT_STREQ(flag()->GetSrc().GetText(), "colorbar");
    EXPECT_NE(flag()->GetPicture(), nullptr);
    EXPECT_NE(flag()->GetPicture(), first.Get());
}

TEST_F(RaceHudStatesTest, TheGhostLineComparesWithTheGhostsCheckpointTimes)
{
    FakeRacer* ghost = AddGhostRacer("ghost", {40000, 80000, 120000});
    racing->mpComparison = ghost;
    const Fm3::ColorRGBA green = gui->ParseColor(Fm3::String("green"));
    const Fm3::ColorRGBA red = gui->ParseColor(Fm3::String("red"));

    mode->CreateHudLayout(2, false);
    Frame(39000, 210.0);
    ASSERT_EQ(mode->GetHudLayout(), 3);
    EXPECT_EQ(GhostLine("name"), "ghost");
    EXPECT_EQ(GhostLine("time"), " 0:40.0") << "the ghost's time at the checkpoint ahead";
    Frame(40500, 290.0);
    EXPECT_EQ(GhostLine("time"), "+ 0.500") << "the ghost is there already";

    // Passed it 1.5 s before the ghost.
    player->GetRecord()->mCheckpointTimes.Append(38500);
    Frame(40600, 305.0);
    EXPECT_EQ(GhostLine("time"), "- 1.500");
    EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), "bg1").g, green.g);
    player->GetRecord()->mCheckpointTimes[0] = 41000;
    Frame(41100, 306.0);
    EXPECT_EQ(GhostLine("time"), "+ 1.000");
    EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), "bg2").g, red.g);
    // A tie is neither ahead nor behind: no sign, the ghost's own colour.
    player->GetRecord()->mCheckpointTimes[0] = 40000;
    Frame(41200, 307.0);
    EXPECT_EQ(GhostLine("time"), "  0.000");
    const Fm3::ColorRGBA ghostColour = gui->ParseColor(Fm3::String("ghost"));
    for (const char* strip : {"bg1", "bg2"})
    {
        EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), strip).r, ghostColour.r) << strip;
        EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), strip).g, ghostColour.g) << strip;
    }
}

TEST_F(RaceHudStatesTest, TheJumpLengthShowsAbove10MetresAndFor3000MsAfterTheLanding)
{
    mode->CreateHudLayout(2, false);
    RaceJumpEvent takeOff(player, false, 0.0);
    mode->raceClock = 10.0;
    mode->OnEvent(&takeOff);

    player->airDistance = 10.0;
    Frame(10500, 50.0);
    EXPECT_FALSE(Shown(Jump())) << "10 m";
    player->airDistance = 10.5;
    Frame(10600, 51.0);
    ASSERT_TRUE(Shown(Jump()));
    EXPECT_EQ(Text(Jump(), "distance"), "10 m");

    mode->raceClock = 11.0;
    RaceJumpEvent landing(player, true, 23.75);
    mode->OnEvent(&landing);
    player->airDistance = 0.0;
    Frame(14000, 60.0);
    EXPECT_TRUE(Shown(Jump()));
    EXPECT_EQ(Text(Jump(), "distance"), "23 m");
    Fm3::GuiElement* element = Jump();
    Frame(14001, 61.0);
    EXPECT_FALSE(Shown(Jump()));
    EXPECT_EQ(Jump(), element) << "hidden, kept for the next jump";

    // A short jump after it shows nothing.
    mode->raceClock = 20.0;
    RaceJumpEvent shortLanding(player, true, 8.0);
    mode->OnEvent(&shortLanding);
    Frame(20100, 90.0);
    EXPECT_FALSE(Shown(Jump()));
}

namespace
{

class ReplayHudTest : public RaceHudFixture
{
protected:
    void SetUp() override
    {
        RaceHudFixture::SetUp();
        replay = new StateRaceReplay;
        mode->RegisterState(replay);
        mode->RegisterState(new HudCountdown);
        AddReplayed("alice", {30000, 60000, 90000});
        AddReplayed("bob", {31000, 62000, 93000});
    }
    void TearDown() override
    {
        if (mode)
            mode->SetState(&HudCountdown::ClassType());
        RaceHudFixture::TearDown();
    }

    // A racer of the replay, made by the restart, replaying a run with these
    // checkpoint times (the last its final time unless one is given).
    void AddReplayed(const std::string& name, std::vector<int> times, int finalTime = -1)
    {
        mode->ghosts.push_back(
            [=](TestRaceMode* owner)
            {
                auto* racer = new FakeRacer(owner, name, nullptr);
                racer->SetRecorded(finalTime >= 0 ? finalTime : times.back());
                Fm3::Pointer<PlayerData> player(new PlayerData);
                player->mName = std::u16string(name.begin(), name.end());
                racer->GetRecordedRecord()->mpPlayerData = player;
                for (int t : times)
                    racer->GetRecordedRecord()->mCheckpointTimes.Append(t);
                return racer;
            });
    }
    FakeRacer* Racer(int index) const { return static_cast<FakeRacer*>(mode->GetAvatar(index)); }

    // Both racers at the race time; one frame of the replay and the GUI.
    void Frame(int ms, double position)
    {
        for (int i = 0; i < mode->GetAvatarCount(); ++i)
        {
            Racer(i)->runTime = ms;
            Racer(i)->trackPosition = position;
        }
        mode->raceClock = ms / 1000.0;
        replay->Update(0.02);
        gui->Update(0.0);
    }
    // The racer passes its checkpoint at its current time.
    void Pass(int racer, int index)
    {
        Racer(racer)->GetRecord()->mCheckpointTimes.Append(Racer(racer)->runTime);
        RaceCheckpointEvent event(index, Racer(racer));
        mode->OnEvent(&event);
    }

    StateRaceReplay* replay = nullptr;
};

} // namespace

TEST_F(ReplayHudTest, TheReplayHudFollowsTheFocusRacersEntry)
{
    mode->SetState(&StateRaceReplay::ClassType());
    ASSERT_EQ(mode->GetAvatarCount(), 2);
    Frame(3000, 20.0);
    EXPECT_EQ(mode->GetHudLayout(), 1);
    EXPECT_EQ(Text(mode->GetNameLine(), "name"), "alice");
    EXPECT_EQ(Text(mode->GetGhostLine(), "name"), "bob");
    EXPECT_EQ(Text(mode->GetGhostLine(), "time"), " 1:33.0") << "the ghost's last checkpoint at the start";
    Frame(3001, 21.0);
    EXPECT_EQ(mode->GetHudLayout(), 2);
    EXPECT_EQ(replay->FindEntry(Racer(1))->layout, 2);
    EXPECT_EQ(Text(mode->GetNameLine(), "time"), " 0:03.0");

    // The first checkpoint (300 m): from 100 m before it, then passed 1 s
    // ahead of the other racer's recorded time.
    Frame(25000, 250.0);
    EXPECT_EQ(mode->GetHudLayout(), 3);
    EXPECT_EQ(Text(mode->GetGhostLine(), "time"), " 0:31.0");
    Frame(30000, 300.0);
    Pass(0, 0);
    Frame(30020, 301.0);
    EXPECT_EQ(Text(mode->GetNameLine(), "time"), " 0:30.000");
    EXPECT_EQ(Text(mode->GetGhostLine(), "time"), "- 1.000");
    EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), "bg1").g, gui->ParseColor(Fm3::String("green")).g);
    Frame(35000, 350.0);
    EXPECT_EQ(mode->GetHudLayout(), 3) << "5000 ms after the checkpoint";
    Frame(35001, 351.0);
    EXPECT_EQ(mode->GetHudLayout(), 2);
    EXPECT_EQ(Text(mode->GetNameLine(), "time"), " 0:35.0");

    // The finish: the name lines only, the time there against the other
    // racer's final time.
    Frame(91000, 1490.0);
    Pass(0, 1);
    Pass(0, 2);
    Frame(91020, 1501.0);
    EXPECT_EQ(mode->GetHudLayout(), 4);
    EXPECT_EQ(Text(mode->GetNameLine(), "time"), " 1:31.000");
    EXPECT_EQ(Text(mode->GetGhostLine(), "time"), "- 2.000");
    EXPECT_FALSE(Shown(RaceMode::HudPlayerSpeed));
    EXPECT_EQ(mode->GetHudElement(RaceMode::HudRadar), nullptr);
}

// The replay's gap at the finish follows the HUD's one rule: "-" ahead, "+"
// behind, a tie without sign, each in its colour; ahead of a comparison
// that never got there.
TEST_F(ReplayHudTest, TheGapAtTheFinishIsSignedAsOnTheRaceHud)
{
    struct Case
    {
        int finish;
        std::vector<int> comparison;
        int comparisonFinal;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {91000, {31000, 62000, 93000}, 93000, "- 2.000", "green"},
        {95000, {31000, 62000, 93000}, 93000, "+ 2.000", "red"},
        {93000, {31000, 62000, 93000}, 93000, "  0.000", "ghost"},
        // The comparison gave up after its second checkpoint, at 100 s.
        {95000, {31000, 62000}, 100000, "- 5.000", "green"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        mode->SetState(&HudCountdown::ClassType());
        mode->ghosts.clear();
        AddReplayed("alice", {30000, 60000, c.finish});
        AddReplayed("bob", c.comparison, c.comparisonFinal);
        mode->SetState(&StateRaceReplay::ClassType());
        ASSERT_EQ(mode->GetAvatarCount(), 2);
        Frame(c.finish, 1490.0);
        Pass(0, 0);
        Pass(0, 1);
        Pass(0, 2);
        Frame(c.finish + 20, 1501.0);
        EXPECT_EQ(mode->GetHudLayout(), 4);
        EXPECT_EQ(Text(mode->GetGhostLine(), "time"), c.text);
        const Fm3::ColorRGBA expected = gui->ParseColor(Fm3::String(c.colour));
        EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), "bg1").g, expected.g);
        EXPECT_FLOAT_EQ(Tint(mode->GetGhostLine(), "bg1").r, expected.r);
    }
}
