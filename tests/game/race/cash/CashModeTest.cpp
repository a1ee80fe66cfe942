// The cash mode: its states, its initialisation on the cash track, the
// frame limit, the time format, the lobby refreshed by the update push, the
// keys, the developer keys and the opponent's run.

#include "engine/foundation/LineCapture.h"
#include "game/race/cash/CashProfileFixture.h"

#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashModeState.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashFinished.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashPaused.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/cash/StateCashReplay.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashPushEventGameAvailable.h"
#include "game/race/cashnet/CashPushEventUpdate.h"
#include "game/settings/profile/GameProfileConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

using namespace RaceTesting;

namespace CashModeTesting
{

// The own skier: its controls, key events and beams go into the journal.
class OwnRacer : public FakeRacer
{
public:
    using FakeRacer::FakeRacer;
    // to_string takes the byte as an integer, so a value of 1 is written as the digit. Pressing
    // the accelerate key gives "input 2 1", the control followed by the value.
    void SetInput(int control, std::uint8_t value) override
    {
        journal->push_back("input " + std::to_string(control) + " " + std::to_string(value));
    }
    // Writes the key id and then the state, so F1 pressed reads "key 0 1" and F1 released "key 0
    // 0".
    void OnKeyEvent(const Fm3::KeyEvent& key) override
    {
        journal->push_back("key " + std::to_string(key.keyId) + " " + std::to_string(key.state));
    }
    void BeamTo() override { journal->push_back("beam"); }
};

// The GUI the active state hands its events to: it counts them.
class CountingGui : public SystemDoubles::JournalGuiSystem
{
public:
    using JournalGuiSystem::JournalGuiSystem;
    // Only counts, so a test can tell whether the mode passed an event on to its state (one more)
    // or kept it to itself (no change).
    bool HandleEvent(Fm3::Event*) override
    {
        ++events;
        return false;
    }
    int events = 0;
};

// The profile's key codes, in the mode's order.
constexpr int KeyCodes[CashMode::KeyCount] = {501, 502, 503, 504, 505, 506, 507};

// Holds an initialised cash mode whose input is played by the tests: Press and Release set the
// keys of the system double, the mode reads them in PollKeys, and the own skier writes what it
// receives to the journal.
class CashModeTest : public CashTesting::CashProfileFixture
{
protected:
    void SetUp() override
    {
        CashProfileFixture::SetUp();
        // A fatal failure in the base SetUp does not stop this one by itself, and the lines below
        // need its profile.
        if (HasFatalFailure())
            return;
        // The codes have to be in the profile before Init, which takes them over into the mode's
        // keyCodes. Seven different values make a mix-up of two keys visible.
        ProfileConfig::SetKeyAccel(profile, KeyCodes[CashMode::KeyAccelerate]);
        ProfileConfig::SetKeyBreak(profile, KeyCodes[CashMode::KeyBrake]);
        ProfileConfig::SetKeyLeft(profile, KeyCodes[CashMode::KeyLeft]);
        ProfileConfig::SetKeyRight(profile, KeyCodes[CashMode::KeyRight]);
        ProfileConfig::SetKeyJump(profile, KeyCodes[CashMode::KeyJump]);
        ProfileConfig::SetKeyCamera(profile, KeyCodes[CashMode::KeyCamera]);
        ProfileConfig::SetKeyCarve(profile, KeyCodes[CashMode::KeyCarve]);
        mode = std::make_unique<CashMode>();
        ASSERT_TRUE(mode->Init());
    }

    // An own skier that is also the focus racer.
    OwnRacer* AddOwnSkier()
    {
        // The mode gets the racer through AddAvatar; the two calls after it set the roles
        // directly, without going through CreateOwnSkier. The racer writes to the fixture's
        // journal, so tests clear that before the step they check.
        auto* racer = new OwnRacer(mode.get(), "own", &journal);
        mode->AddAvatar(racer);
        mode->mpOwnSkier = racer;
        mode->SetFocusAvatar(racer);
        return racer;
    }

    // Changes only what the system double reports as held; the mode notices it at its next
    // PollKeys.
    void Press(int key) { system.keysDown[KeyCodes[key]] = true; }
    void Release(int key) { system.keysDown.erase(KeyCodes[key]); }

    // Looks the lobby state up by name in the registry, so it is found while another state is on
    // top. The result is null if no such state is registered.
    StateCashStartMenu* StartMenu() const
    {
        // Find gives the address of the registry's smart pointer, hence the null check first and
        // then Get for the state itself.
        Fm3::Pointer<Fm3::ModeState>* state =
            mode->GetStack()->GetRegistry().Find(Fm3::String("StateCashStartMenu"));
        return state ? dynamic_cast<StateCashStartMenu*>(state->Get()) : nullptr;
    }

    void SetTvMode(bool on)
    {
        // The flag is the application's own; a derived class may name it.
        struct Access : Fm3::Application
        {
            // A protected member may be named for a member pointer only through the derived class,
            // yet the pointer's type is that of the base. It can therefore be applied to an
            // application that is no Access at all.
            static bool Fm3::Application::*Flag() { return &Access::tvMode; }
        };
        static_cast<Fm3::Application&>(application).*Access::Flag() = on;
    }

    std::unique_ptr<CashMode> mode;
};

// A push of the pairs.
Fm3::MmxNameValueList Pushed(const std::vector<std::pair<const char*, const char16_t*>>& pairs)
{
    // The pairs are added in the order given. A name left out is simply not in the list, which is
    // how the tests push a missing value.
    Fm3::MmxNameValueList list;
    for (const auto& [name, value] : pairs)
        list.Add(Fm3::String(name), value);
    return list;
}

} // namespace CashModeTesting

using namespace CashModeTesting;

TEST_F(CashModeTest, RegistersItsTwelveStatesAndEntersTheLogin)
{
    const Fm3::Rtti* const states[] = {
        &StateCashStartMenu::ClassType(), &StateCashAcquireGame::ClassType(),
        &StateCashStarting::ClassType(),  &StateCashPaused::ClassType(),
        &StateCashRacing::ClassType(),    &StateCashFinishedRace::ClassType(),
        &StateCashFinished::ClassType(),  &StateCashReplay::ClassType(),
        &StateCashGetReplay::ClassType(), &StateCashLogin::ClassType(),
        &StateCashLogout::ClassType(),    &StateCashBadConnection::ClassType(),
    };
    // Each state is entered and then looked for on top, so one that the mode had not registered
    // would fail under its own name in the trace.
    for (const Fm3::Rtti* type : states)
    {
        SCOPED_TRACE(type->GetName());
        mode->SetState(type);
        EXPECT_TRUE(mode->IsTopState(type));
    }
    // The states of their own derive from the cash states' base; the race
    // states from the shared ones.
    EXPECT_TRUE(StateCashLogin::ClassType().InheritsFrom(&CashModeState::ClassType()));
    // The shared race states bring the common behaviour, so these three must keep deriving from
    // them rather than from CashModeState.
    EXPECT_TRUE(StateCashRacing::ClassType().InheritsFrom(&StateRaceRacing::ClassType()));
    EXPECT_TRUE(StateCashStarting::ClassType().InheritsFrom(&StateRaceStarting::ClassType()));
    EXPECT_TRUE(StateCashReplay::ClassType().InheritsFrom(&StateRaceReplay::ClassType()));

    // The loop leaves StateCashBadConnection on top, so the login found next can only come from
    // this call.
    mode->EnterFirstState();
    EXPECT_TRUE(mode->IsTopState(&StateCashLogin::ClassType()));
}

TEST_F(CashModeTest, StartsWithNoTimesAndInitialisesTheCashTrackWithTheProfilesKeys)
{
    // Only constructed, not initialised: the checks down to the antes are about the constructor's
    // values.
    CashMode fresh;
    EXPECT_EQ(SystemDoubles::Narrow(fresh.topTimeText), "-:--.---");
    EXPECT_EQ(fresh.topTime, 0);
    // Unlike the best time, the two challenger times show a zero as 0:00.000 and not as dashes.
    EXPECT_EQ(SystemDoubles::Narrow(fresh.challengerText), " 0:00.000 -  0:00.000");
    EXPECT_EQ(fresh.acquisitionId, 0);
    EXPECT_EQ(fresh.matches.GetQuantity(), 0);
    for (const std::u16string& ante : fresh.anteTexts)
        EXPECT_TRUE(ante.empty());

    // A second initialisation starts a new race: no deadline, no hash, no
    // ghost, every key up.
    fresh.deadline = 12.0;
    // Any value but 0 will do here, so that the reset by Init can be seen.
    fresh.gameHash = 77;
    Fm3::Pointer<RaceData> run(new RaceData);
    // With the cash track and race type this would be an acceptable ghost, so Init drops it
    // because the race is new and not because it does not fit.
    run->mTrackId = CashMode::CashTrack;
    run->mRaceType = CashMode::CashRaceType;
    fresh.ghost = run;
    fresh.keyStates[CashMode::KeyJump] = 1;
    ASSERT_TRUE(fresh.Init());
    EXPECT_EQ(fresh.trackId, 18);
    EXPECT_EQ(fresh.weather, 3);
    EXPECT_EQ(fresh.raceType, 3);
    // The lowest finite double stands for no deadline, as it lies before any time the race clock
    // can show.
    EXPECT_EQ(fresh.deadline, -DBL_MAX);
    EXPECT_EQ(fresh.gameHash, 0);
    EXPECT_FALSE(fresh.ghost);
    for (int key = 0; key < CashMode::KeyCount; ++key)
    {
        // The codes must land at the index of their own key, not merely somewhere in the list.
        EXPECT_EQ(fresh.keyCodes[key], KeyCodes[key]) << key;
        EXPECT_EQ(fresh.keyStates[key], 0) << key;
    }

    // Without the cash track in the edition there is no cash race.
    host.knownTrack = 7;
    CashMode unknown;
    EXPECT_FALSE(unknown.Init());
}

TEST_F(CashModeTest, AFrameAdvancesTheRaceByATenthOfASecondAtMost)
{
    // The frame of 0.5 s is cut to 0.1 s, the one of exactly 0.1 s is left alone, and 0.04 s
    // passes as it is.
    const std::pair<double, double> cases[] = {{0.5, 0.1}, {0.1, 0.1}, {0.04, 0.04}};
    for (const auto& [frame, advance] : cases)
    {
        SCOPED_TRACE(frame);
        // The clock runs on from one case to the next, so each case measures the difference and
        // not the clock itself.
        const double before = mode->raceClock;
        mode->Update(frame);
        EXPECT_DOUBLE_EQ(mode->raceClock - before, advance);
    }
}

TEST_F(CashModeTest, ATimeOfZeroOrLessShowsNoTime)
{
    // Zero and negative times give the same dashes whatever the number of decimals. Decimals are
    // cut and not rounded: 83456 with one decimal is 1:23.4, where rounding .456 would give .5.
    // One millisecond is the smallest time that shows as a time.
    const struct
    {
        int ms;
        int decimals;
        const char* text;
    } cases[] = {
        {0, 3, "-:--.---"},      {-1500, 3, "-:--.---"}, {0, 0, "-:--.---"},
        {83456, 3, " 1:23.456"}, {83456, 1, " 1:23.4"},  {1, 3, " 0:00.001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemDoubles::Narrow(mode->FormatTime(c.ms, c.decimals)), c.text)
            << c.ms << " " << c.decimals;
}

TEST_F(CashModeTest, AnUpdatePushRefreshesTheLobbyAndGoesNoFurther)
{
    // The digit at the end of a name is the index of the ante or match. Left out on purpose are
    // ante1, the opponent's second time of match 0 and nearly everything of match 1, to show what
    // the lobby makes of missing values.
    const CashPushEventUpdate update(Pushed({
        {"command", u"update"},
        {"balance", u"12.50"},
        {"ante0", u"1.00"},
        {"ante2", u"5.00"},
        {"toptime", u"83456"},
        {"toptimefast", u"61000"},
        {"toptimeslow", u"0"},
        {"matchid0", u"m-7"},
        {"ma0", u"1.00"},
        {"mtt0", u"70000"},
        {"mt0", u"83456"},
        {"on0", u"Rival"},
        {"ott0", u"69000"},
        {"matchid1", u"m-8"},
        {"ot1", u"90001"},
    }));
    // The events that reach the states go on to the GUI.
    CountingGui gui(&deletions);
    // Installed before the update is sent, so that a state receiving the event would be counted.
    system.SetGuiSystem(&gui);
    mode->SetState(&StateCashLogin::ClassType());
    // Set to 0 so that the 1 found later is the update's doing. The login state is on top, so the
    // lobby is marked for a redraw even while it is not the active state.
    StartMenu()->refresh = 0;
    // OnEvent takes a pointer to a non-const event, but this object is const and must not be
    // written to. The mode fills the own name into its own copy of the matches, as the check of
    // the pushed record below shows.
    mode->OnEvent(const_cast<CashPushEventUpdate*>(&update));
    EXPECT_EQ(gui.events, 0) << "no state sees the update";

    EXPECT_EQ(SystemDoubles::Narrow(mode->balanceText), "12.50");
    EXPECT_EQ(SystemDoubles::Narrow(mode->anteTexts[0]), "1.00");
    EXPECT_EQ(SystemDoubles::Narrow(mode->anteTexts[1]), "") << "an ante not offered";
    EXPECT_EQ(SystemDoubles::Narrow(mode->anteTexts[2]), "5.00");
    EXPECT_EQ(mode->topTime, 83456);
    EXPECT_EQ(SystemDoubles::Narrow(mode->topTimeText), " 1:23.456");
    // The slowest time was pushed as 0 and shows as 0:00.000, while a match time that is missing
    // shows as dashes.
    EXPECT_EQ(SystemDoubles::Narrow(mode->challengerText), " 1:01.000 -  0:00.000");
    ASSERT_EQ(mode->matches.GetQuantity(), 2);
    const CashGameInfo& first = mode->matches[0];
    EXPECT_EQ(SystemDoubles::Narrow(first.matchId), "m-7");
    // The push names no own player; the name is the nickname of the fixture's profile.
    EXPECT_EQ(SystemDoubles::Narrow(first.own.name), "Hanna");
    EXPECT_EQ(SystemDoubles::Narrow(first.own.firstTimeText), " 1:10.000");
    EXPECT_EQ(SystemDoubles::Narrow(first.own.secondTimeText), " 1:23.456");
    EXPECT_EQ(SystemDoubles::Narrow(first.opponent.name), "Rival");
    EXPECT_EQ(SystemDoubles::Narrow(first.opponent.firstTimeText), " 1:09.000");
    // No ot0 was pushed, so the opponent of the first match has no second time, although the first
    // time is there.
    EXPECT_EQ(SystemDoubles::Narrow(first.opponent.secondTimeText), "-:--.---");
    const CashGameInfo& second = mode->matches[1];
    EXPECT_EQ(SystemDoubles::Narrow(second.own.name), "Hanna");
    EXPECT_EQ(SystemDoubles::Narrow(second.own.secondTimeText), "-:--.---");
    EXPECT_EQ(SystemDoubles::Narrow(second.opponent.secondTimeText), " 1:30.001");
    EXPECT_EQ(StartMenu()->refresh, 1);
    // The pushed record keeps what was pushed.
    EXPECT_EQ(SystemDoubles::Narrow(update.matches[0].own.name), "-");

    // An update without matches empties the list and redraws the lobby.
    StartMenu()->refresh = 0;
    // The best time is left out here. It must fall back to dashes instead of keeping 1:23.456,
    // because an update replaces the lobby's values as a whole.
    CashPushEventUpdate empty(Pushed({{"command", u"update"}, {"balance", u"0.00"}}));
    mode->OnEvent(&empty);
    EXPECT_EQ(mode->matches.GetQuantity(), 0);
    EXPECT_EQ(SystemDoubles::Narrow(mode->balanceText), "0.00");
    EXPECT_EQ(SystemDoubles::Narrow(mode->topTimeText), "-:--.---");
    EXPECT_EQ(StartMenu()->refresh, 1);

    EXPECT_EQ(gui.events, 0);

    // Another push leaves the lobby as it is and goes to the states: the
    // acquisition that waits for it takes the offer.
    mode->acquisitionId = 3;
    mode->SetState(&StateCashAcquireGame::ClassType());
    auto* acquisition = dynamic_cast<StateCashAcquireGame*>(mode->GetStack()->GetTop());
    ASSERT_NE(acquisition, nullptr);
    // Set by hand to the step in which the state waits for an offer, so no request has to be sent
    // first.
    acquisition->step = StateCashAcquireGame::Searching;
    StartMenu()->refresh = 0;
    // The acquireid of 3 equals the mode's acquisitionId, so the offer belongs to the acquisition
    // that is waiting.
    CashPushEventGameAvailable available(Pushed({{"command", u"gameavailable"}, {"acquireid", u"3"}}));
    mode->OnEvent(&available);
    // Neither a redraw nor a changed balance: only the update push touches the lobby.
    EXPECT_EQ(StartMenu()->refresh, 0);
    EXPECT_EQ(SystemDoubles::Narrow(mode->balanceText), "0.00");
    EXPECT_EQ(acquisition->step, StateCashAcquireGame::Offered);
    // The GUI is a local object, so the system must let go of it before the test returns.
    system.SetGuiSystem(nullptr);
}

TEST_F(CashModeTest, EveryKeyChangeGoesToTheOwnSkiersControls)
{
    // No own skier: nothing is polled.
    Press(CashMode::KeyAccelerate);
    // The state stays 0 although the key is down, so the press is not lost: once there is a skier,
    // the key still held counts as a change.
    EXPECT_FALSE(mode->PollKeys());
    EXPECT_EQ(mode->keyStates[CashMode::KeyAccelerate], 0);

    AddOwnSkier();
    // The skier's control numbers follow an order of their own: left 0, right 1, accelerate 2,
    // brake 3, jump 4, carve 5. The camera key is missing because it is no control.
    const std::pair<int, const char*> controls[] = {
        {CashMode::KeyAccelerate, "input 2"}, {CashMode::KeyBrake, "input 3"},
        {CashMode::KeyLeft, "input 0"},       {CashMode::KeyRight, "input 1"},
        {CashMode::KeyJump, "input 4"},       {CashMode::KeyCarve, "input 5"},
    };
    for (const auto& [key, control] : controls)
    {
        SCOPED_TRACE(control);
        journal.clear();
        Press(key);
        EXPECT_TRUE(mode->PollKeys());
        EXPECT_FALSE(mode->PollKeys()) << "a held key changes nothing";
        Release(key);
        EXPECT_TRUE(mode->PollKeys());
        // Three polls but two entries: 1 for the press and 0 for the release, with nothing from
        // the poll in between.
        EXPECT_EQ(journal, (Journal{std::string(control) + " 1", std::string(control) + " 0"}));
    }

    // After a reset every held key is a change again.
    Press(CashMode::KeyLeft);
    Press(CashMode::KeyJump);
    ASSERT_TRUE(mode->PollKeys());
    // Forgets the recorded states while both keys are still held, so the next poll sees each of
    // them go from up to down and sends the 1 again.
    mode->ResetKeys();
    journal.clear();
    EXPECT_TRUE(mode->PollKeys());
    EXPECT_EQ(journal, (Journal{"input 0 1", "input 4 1"}));
}

TEST_F(CashModeTest, TheCameraKeyAdvancesTheChaseCameraOnlyInCameraModeOne)
{
    // In camera mode 1 the chase camera goes one step on, from 0 to 1 or from 1 to 2; in modes 0
    // and 2 it stays where it was.
    const struct
    {
        int cameraMode;
        int chaseBefore;
        int chaseAfter;
    } cases[] = {{1, 0, 1}, {1, 1, 2}, {0, 0, 0}, {2, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cameraMode);
        // Every case gets a new skier, so no chase mode is carried over from the case before.
        mode->RemoveAllAvatars();
        OwnRacer* own = AddOwnSkier();
        // 7 is none of the chase modes expected here, so finding it afterwards proves that the
        // profile was not written.
        ProfileConfig::SetCameraMode(profile, 7);
        own->chaseMode = c.chaseBefore;
        mode->cameraMode = c.cameraMode;
        journal.clear();
        mode->ResetKeys();
        Press(CashMode::KeyCamera);
        EXPECT_TRUE(mode->PollKeys());
        Release(CashMode::KeyCamera);
        EXPECT_TRUE(mode->PollKeys()) << "the release is a change too";
        // Checked after press and release together: a release that also advanced the camera would
        // give 2 instead of 1 in the first case.
        EXPECT_EQ(own->chaseMode, c.chaseAfter);
        // The new chase mode is stored in the profile as well, but only when the key did advance
        // the camera.
        EXPECT_EQ(ProfileConfig::GetCameraMode(profile), c.cameraMode == 1 ? c.chaseAfter : 7);
        EXPECT_EQ(journal, Journal{}) << "the camera key is no control of the skier";
    }
}

TEST_F(CashModeTest, TheDeveloperKeysAnswerInDeveloperAndTvMode)
{
    // The key id of the rows that type a digit; there the character decides, while the function
    // keys are told apart by their ids.
    constexpr int Character = 56;
    // Each row starts with paused 0, both draw switches 1 and camera mode 1. F1 turns paused to 1,
    // F2 guiDraw to 0 and F3 guiDrawHud to 0, on the press only. The digits 2, 3 and 4 select the
    // camera modes 0, 2 and 3. In TV mode the switches answer too, but the skier gets no key and
    // F5 does not beam.
    const struct
    {
        const char* what;
        bool developer;
        bool tv;
        int keyId;
        char16_t character;
        int state;
        // The switches and the camera mode afterwards (paused, guiDraw,
        // guiDrawHud, camera mode); the own skier's journal.
        int paused;
        int guiDraw;
        int guiDrawHud;
        int cameraMode;
        // What the skier receives, in order: in developer mode the key itself comes first, and the
        // beam of F5 follows it.
        Journal skier;
        // The key goes on to the states (F5 of the developer ends there).
        bool passedOn = true;
    } cases[] = {
        {"developer F1", true, false, 0, 0, 1, 1, 1, 1, 1, {"key 0 1"}},
        {"developer F1 released", true, false, 0, 0, 0, 0, 1, 1, 1, {"key 0 0"}},
        {"developer F2", true, false, 1, 0, 1, 0, 0, 1, 1, {"key 1 1"}},
        {"developer F3", true, false, 2, 0, 1, 0, 1, 0, 1, {"key 2 1"}},
        {"developer F5", true, false, 4, 0, 1, 0, 1, 1, 1, {"key 4 1", "beam"}, false},
        {"developer F5 released", true, false, 4, 0, 0, 0, 1, 1, 1, {"key 4 0"}},
        {"developer 2", true, false, Character, u'2', 1, 0, 1, 1, 0, {"key 56 1"}},
        {"tv 3", false, true, Character, u'3', 1, 0, 1, 1, 2, {}},
        {"tv 4", false, true, Character, u'4', 1, 0, 1, 1, 3, {}},
        {"tv F1", false, true, 0, 0, 1, 1, 1, 1, 1, {}},
        {"tv F5", false, true, 4, 0, 1, 0, 1, 1, 1, {}},
        {"player F1", false, false, 0, 0, 1, 0, 1, 1, 1, {}},
        {"player 2", false, false, Character, u'2', 1, 0, 1, 1, 1, {}},
    };
    AddOwnSkier();
    CountingGui gui(&deletions);
    system.SetGuiSystem(&gui);
    mode->SetState(&StateCashLogin::ClassType());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        gui.events = 0;
        application.developer = c.developer;
        SetTvMode(c.tv);
        // Put back for every row, since the keys change these switches and the next row expects
        // the starting values.
        mode->paused = 0;
        mode->guiDraw = 1;
        mode->guiDrawHud = 1;
        mode->cameraMode = 1;
        journal.clear();
        Fm3::KeyEvent key(0, c.keyId, c.character, c.state, Fm3::MouseEvent(0.0f, 0.0f));
        mode->OnEvent(&key);
        EXPECT_EQ(mode->paused, c.paused);
        EXPECT_EQ(mode->guiDraw, c.guiDraw);
        EXPECT_EQ(mode->guiDrawHud, c.guiDrawHud);
        EXPECT_EQ(mode->cameraMode, c.cameraMode);
        EXPECT_EQ(journal, c.skier);
        // Exactly one event for a key passed on. The press of F5 in developer mode gives none,
        // while its release goes on as usual.
        EXPECT_EQ(gui.events, c.passedOn ? 1 : 0);
    }
    // The GUI ends with this test, so the system must not keep its address; the developer and TV
    // flags are cleared with it.
    system.SetGuiSystem(nullptr);
    application.developer = false;
    SetTvMode(false);
}

TEST_F(CashModeTest, KeepsOnlyAnOpponentRunOfTheCashTrackAndRaceType)
{
    // One case fits, one differs only in the race type and one only in the track, so each of the
    // two conditions is tested by itself.
    const struct
    {
        int track;
        int raceType;
        bool kept;
    } cases[] = {{18, 3, true}, {18, 1, false}, {7, 3, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.track) + " " + std::to_string(c.raceType));
        // A fitting run is set first, so that a refused run can be seen to clear the ghost rather
        // than leave the earlier one in place.
        Fm3::Pointer<RaceData> earlier(new RaceData);
        earlier->mTrackId = 18;
        earlier->mRaceType = 3;
        mode->SetGhost(earlier);
        ASSERT_EQ(mode->ghost.Get(), earlier.Get());
        Fm3::Pointer<RaceData> run(new RaceData);
        run->mTrackId = c.track;
        run->mRaceType = c.raceType;
        // Begins after the earlier run was set, so the line found can only be about the second
        // one.
        LineCapture log;
        mode->SetGhost(run);
        EXPECT_EQ(mode->ghost.Get(), c.kept ? run.Get() : nullptr) << "the earlier run is let go either way";
        EXPECT_EQ(log.Contains("incompatible ghost, trackid or racetype differs"), !c.kept);
    }
    // A null run is allowed and leaves the mode without a ghost.
    mode->SetGhost(nullptr);
    EXPECT_FALSE(mode->ghost);
}

TEST_F(CashModeTest, TheOwnSkierRacesForTheGameHashAgainstTheSecondValue)
{
    // Replaces the creation of the skier to record the arguments that CreateOwnSkier hands to it;
    // the rest is the real cash mode.
    struct Made : CashMode
    {
        Fm3::Avatar* CreatePlayerSkier(PlayerData*, int type, int credit, int reference) override
        {
            made = {type, credit, reference};
            // The racer gets no journal, as this test looks at arguments and pointers and not at
            // the skier's input.
            auto* racer = new FakeRacer(this, "own", nullptr);
            AddAvatar(racer);
            return racer;
        }
        std::vector<int> made;
    } made;
    ASSERT_TRUE(made.Init());
    made.gameHash = 4711;
    Fm3::Avatar* own = made.CreateOwnSkier(nullptr, 83456);
    // The type is the cash race type 3, the credit is the game hash 4711, and the second argument
    // of CreateOwnSkier arrives as the reference, here 83456.
    EXPECT_EQ(made.made, (std::vector<int>{3, 4711, 83456}));
    EXPECT_EQ(made.GetOwnSkier(), own);
    // The same avatar takes both roles, so removing it has to clear both pointers; one left behind
    // would point to a racer the mode no longer holds.
    made.mpOpponentAvatar = own;
    made.RemoveAllAvatars();
    EXPECT_EQ(made.GetOwnSkier(), nullptr);
    EXPECT_EQ(made.mpOpponentAvatar, nullptr);
    EXPECT_EQ(made.GetAvatarCount(), 0);
}
