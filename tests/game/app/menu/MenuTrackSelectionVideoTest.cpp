/*
 * Drives the menu state for choosing a video race against a loopback game server and checks the
 * buttons, the stored profile and the race request that comes out. The fixture writes an edition
 * and scene files for three of its four tracks. A test then adds its tournaments, if any, shows
 * the state and waits for the dialog, since the list arrives with the server's answer. Replies the
 * server would not give are built by hand and passed straight to the active state.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "tools/demodata/set/EditionConfig.h"

#include <fstream>
#include <sys/stat.h>

using namespace MenuTesting;

namespace MenuTrackSelectionVideoTestParts
{

using Fm3::GameServer;

// The video track selection against the loopback game server, over a
// generated edition of the tracks 1 (not installed), 18, 7 and 5.
class MenuVideoSelection : public MenuServerFixture
{
protected:
    // The edition goes in before the server and game start, the scenes before the menu is
    // activated. A track's place in the edition is its button's number: track0 is 1, track1 is 18,
    // track2 is 7 and track3 is 5, while track4 and track5 have no track behind them.
    void SetUp() override
    {
        std::vector<DemoData::TrackConfig> configs;
        for (int id : {1, 18, 7, 5})
        {
            DemoData::TrackConfig config;
            config.id = id;
            config.name = "t" + std::to_string(id);
            configs.push_back(config);
        }
        start.fileIO->files["AppConfig.xml"] = DemoData::EditionConfig::Xml(configs, {});
        StartWithServer();
        // A fatal assertion inside StartWithServer leaves only that function, so SetUp has to look
        // for it and stop by itself.
        if (HasFatalFailure())
            return;
        // mkdir makes one level at a time, so parents come before children. Track 1 gets no
        // folder, which makes it the one that is not installed.
        for (const char* folder : {"installed", "installed/scene", "installed/scene/t18",
                                   "installed/scene/t7", "installed/scene/t5"})
            ASSERT_EQ(::mkdir(folder, 0700), 0);
        for (int id : {18, 7, 5})
            std::ofstream("installed/scene/t" + std::to_string(id) + "/t" + std::to_string(id) + ".fmof")
                << "scene";
        start.fileIO->AddSearchPath(Fm3::String((start.directory + "/installed/").c_str()), false);
        ActivateMenu();
    }

    static GameServer::Tournament Tournament(int id, int track, int weather)
    {
        GameServer::Tournament t;
        t.id = id;
        t.track = track;
        t.weather = weather;
        return t;
    }

    // Null when the state has no element of that name or the element is not a button, so a test
    // that uses the result directly relies on the dialog being there.
    Fm3::GuiButton* Button(const char* name) { return dynamic_cast<Fm3::GuiButton*>(StateElement(name)); }
    // The buttons of the names that are enabled, and those that are down.
    std::vector<std::string> Enabled(const std::vector<std::string>& names)
    {
        // A missing button is left out just like a disabled one, and the result keeps the order of
        // names.
        std::vector<std::string> found;
        for (const std::string& name : names)
        {
            Fm3::GuiButton* button = Button(name.c_str());
            if (button && !button->IsDisabled())
                found.push_back(name);
        }
        return found;
    }
    std::vector<std::string> Down(const std::vector<std::string>& names)
    {
        std::vector<std::string> found;
        for (const std::string& name : names)
        {
            Fm3::GuiButton* button = Button(name.c_str());
            if (button && button->IsDown())
                found.push_back(name);
        }
        return found;
    }
    std::u16string Label(const char* name)
    {
        Fm3::GuiButton* button = Button(name);
        return button ? button->GetText() : u"(none)";
    }
    // The button fires its command whatever its state.
    bool Force(const char* name)
    {
        Fm3::GuiElement* element = StateElement(name);
        if (!element)
            return false;
        gui->SendCommand(element);
        GuiFrame();
        return true;
    }
    // A reply to the active state as the session hands it over.
    void Reply(int authError, int status, const std::vector<std::u16string>& columns = {})
    {
        // Request and event live on the stack and the event only points at the request, so both
        // last just for this one call of OnEvent. authError goes into the event and status into
        // the request, so a test can vary the login's outcome and the request's outcome
        // separately.
        Fm3::NetworkRequest request;
        Fm3::NetworkCommand& command = request.NewCommand(Fm3::String("startvideomode"));
        for (const std::u16string& column : columns)
            command.AddColumn(column);
        request.SetStatus(status);
        Fm3::SessionEvent event(nullptr, menu, ActiveState(), u"refused");
        event.result = authError;
        event.mpRequest = &request;
        ActiveState()->OnEvent(&event);
        GuiFrame();
    }
    std::string DialogName() { return StateDialog() ? StateDialog()->GetName().GetText() : "(none)"; }

    const std::vector<std::string> tracks = {"track0", "track1", "track2", "track3", "track4", "track5"};
    const std::vector<std::string> weathers = {"weather0", "weather1", "weather2"};
};

} // namespace MenuTrackSelectionVideoTestParts

using namespace MenuTrackSelectionVideoTestParts;

TEST_F(MenuVideoSelection, ForTournamentsOnlyListedInstalledTracksCanBeChosenEachWithItsIdAndWeather)
{
    // 99 is not in the edition, 1 not installed.
    for (const GameServer::Tournament& t :
         {Tournament(12, 18, 4), Tournament(13, 7, 2), Tournament(14, 99, 3), Tournament(15, 1, 4)})
        server.AddTournament(t);
    // Race type 2 is the tournaments and 1 is qualifying. Track 0 is the one not installed, and
    // registered starts at 0 so that the 1 checked below shows a change.
    ProfileConfig::SetVideoRaceType(ActiveProfile(), 2);
    ProfileConfig::SetSelectedTrack(ActiveProfile(), 0);
    ProfileConfig::SetRegistered(ActiveProfile(), 0);
    ShowState(StateMenuTrackSelectionVideo::ClassType());
    EXPECT_EQ(Count("gui alias networkbox_message message_start"), 1);
    EXPECT_EQ(Count("gui dialog networkbox modal 1 tag '' link 4"), 1);

    ASSERT_TRUE(AwaitDialog("videomode_trackselection")) << start.Log();
    EXPECT_EQ(Count("gui close networkbox -1"), 1);
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
    auto* state = static_cast<StateMenuTrackSelectionVideo*>(ActiveState());
    // Four tournaments of three numbers each make 12: the list keeps those on tracks 99 and 1 as
    // well, and only the buttons leave them out.
    ASSERT_EQ(state->videoList.GetQuantity(), 12);
    EXPECT_EQ(Enabled(tracks), (std::vector<std::string>{"track1", "track2"}));
    EXPECT_EQ(Label("track1"), u"12");
    EXPECT_EQ(Label("track2"), u"13");
    // The stored track cannot be chosen: the first that can.
    EXPECT_EQ(Down(tracks), std::vector<std::string>{"track1"});
    EXPECT_EQ(ProfileConfig::GetSelectedTrack(ActiveProfile()), 1);
    EXPECT_EQ(Down({"qualify", "challenge"}), std::vector<std::string>{"challenge"});
    // The weather is the list's.
    EXPECT_EQ(Enabled(weathers), std::vector<std::string>{"weather1"});
    EXPECT_EQ(Down(weathers), std::vector<std::string>{"weather1"});
    // The stored value is the tournament's weather, not the button's number: weather1 stands for
    // 4, weather2 for 2 and weather0 for 3.
    EXPECT_EQ(ProfileConfig::GetSelectedWeather(ActiveProfile()), 4);
    EXPECT_FALSE(Button("race")->IsDisabled());
    EXPECT_TRUE(Button("race")->HasFocus());

    ASSERT_TRUE(Force("track2"));
    EXPECT_EQ(ProfileConfig::GetSelectedTrack(ActiveProfile()), 2);
    EXPECT_EQ(Enabled(weathers), std::vector<std::string>{"weather2"});
    EXPECT_EQ(Down(weathers), std::vector<std::string>{"weather2"});
    EXPECT_EQ(ProfileConfig::GetSelectedWeather(ActiveProfile()), 2);

    // A track not installed keeps the choice and says why; its "okay"
    // closes the note.
    ClearJournal();
    // Puts the button down as a click would, so the state has to undo this for track2 alone to be
    // down afterwards.
    Button("track0")->SetSelected(true);
    ASSERT_TRUE(Force("track0"));
    EXPECT_EQ(Down(tracks), std::vector<std::string>{"track2"});
    EXPECT_EQ(Entries("gui "),
              (std::vector<std::string>{"gui alias messagebox_message message_track_unavailable",
                                        "gui dialog messagebox modal 1 tag '' link 4"}));
    ASSERT_TRUE(Press(OpenDialog("messagebox"), "okay"));
    GuiFrame();
    EXPECT_EQ(Count("gui close messagebox -1"), 1);
    EXPECT_EQ(DialogName(), "videomode_trackselection");

    ASSERT_TRUE(Command("race"));
    // The chosen index 2 has become the edition's track id 7, and tournament 13 comes from the
    // list entry for that track.
    ASSERT_EQ(menuParts->requests.size(), 1u);
    const RaceModeRequest& race = menuParts->requests[0];
    EXPECT_EQ(race.kind, RaceModeRequest::Live);
    EXPECT_TRUE(race.video);
    EXPECT_EQ(race.raceType, 2);
    EXPECT_EQ(race.tournament, 13);
    EXPECT_EQ(race.track, 7);
    EXPECT_EQ(race.weather, 2);
}

TEST_F(MenuVideoSelection, ForQualifyingEveryInstalledTrackAndWeatherCanBeChosen)
{
    server.AddTournament(Tournament(12, 18, 4));
    ProfileConfig::SetVideoRaceType(ActiveProfile(), 2);
    // Index 3 is track 5, installed but without a tournament, so the choice falls to track1 and
    // the stored weather 2 gives way to tournament 12's 4.
    ProfileConfig::SetSelectedTrack(ActiveProfile(), 3);
    ProfileConfig::SetSelectedWeather(ActiveProfile(), 2);
    ShowState(StateMenuTrackSelectionVideo::ClassType());
    ASSERT_TRUE(AwaitDialog("videomode_trackselection")) << start.Log();
    EXPECT_EQ(ProfileConfig::GetSelectedTrack(ActiveProfile()), 1);

    ASSERT_TRUE(Command("qualify"));
    EXPECT_EQ(ProfileConfig::GetVideoRaceType(ActiveProfile()), 1);
    EXPECT_EQ(Enabled(tracks), (std::vector<std::string>{"track1", "track2", "track3"}));
    EXPECT_EQ(Down(tracks), std::vector<std::string>{"track1"});
    EXPECT_EQ(Enabled(weathers), weathers);
    // The tournament's weather stays chosen.
    EXPECT_EQ(Down(weathers), std::vector<std::string>{"weather1"});
    ASSERT_TRUE(Command("track3"));
    ASSERT_TRUE(Command("weather0"));
    EXPECT_EQ(ProfileConfig::GetSelectedWeather(ActiveProfile()), 3);
    ASSERT_TRUE(Command("race"));
    ASSERT_EQ(menuParts->requests.size(), 1u);
    const RaceModeRequest& race = menuParts->requests[0];
    EXPECT_TRUE(race.video);
    EXPECT_EQ(race.raceType, 1);
    EXPECT_EQ(race.tournament, 0);
    EXPECT_EQ(race.track, 5);
    EXPECT_EQ(race.weather, 3);

    // Back to tournaments: only the listed track.
    start.game->SetMode(menu);
    ShowState(StateMenuTrackSelectionVideo::ClassType());
    ASSERT_TRUE(AwaitDialog("videomode_trackselection"));
    // The profile still holds track3 and weather 3 from qualifying. Track 5 has no tournament, so
    // switching back moves the choice to track1 and the weather to 4.
    ASSERT_TRUE(Command("challenge"));
    EXPECT_EQ(ProfileConfig::GetVideoRaceType(ActiveProfile()), 2);
    EXPECT_EQ(Enabled(tracks), std::vector<std::string>{"track1"});
    EXPECT_EQ(Down(tracks), std::vector<std::string>{"track1"});
    EXPECT_EQ(ProfileConfig::GetSelectedWeather(ActiveProfile()), 4);
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuMain");
}

TEST_F(MenuVideoSelection, WithoutATournamentThatCanBeChosenThereIsNoRace)
{
    server.AddTournament(Tournament(14, 99, 3));
    ProfileConfig::SetVideoRaceType(ActiveProfile(), 2);
    ShowState(StateMenuTrackSelectionVideo::ClassType());
    ASSERT_TRUE(AwaitDialog("videomode_trackselection")) << start.Log();
    EXPECT_TRUE(Enabled(tracks).empty());
    EXPECT_TRUE(Down(tracks).empty());
    EXPECT_TRUE(Enabled(weathers).empty());
    EXPECT_TRUE(Button("race")->IsDisabled());
}

TEST_F(MenuVideoSelection, TheListsLayoutIsTheCountAnUnusedColumnAndTriplesElseTheNetworkErrorBox)
{
    struct Case
    {
        std::vector<std::u16string> columns;
        bool read;
        std::vector<int> list;
    };
    // A count of n needs exactly 2 + 3n columns: 2 tournaments take 8, and 5 columns fit only a
    // count of 1. An answer of no column or one reads as an empty list, even when that one says 1.
    // The 9 in the second column has no effect, and a count that is negative or no number is
    // refused.
    const Case cases[] = {
        {{}, true, {}},
        {{u"1"}, true, {}},
        {{u"0", u"0"}, true, {}},
        {{u"1", u"0", u"5", u"18", u"4"}, true, {5, 18, 4}},
        {{u"2", u"9", u"5", u"18", u"4", u"6", u"7", u"2"}, true, {5, 18, 4, 6, 7, 2}},
        {{u"0", u"0", u"5", u"18", u"4"}, false, {}},
        {{u"2", u"0", u"5", u"18", u"4"}, false, {}},
        {{u"1", u"0", u"5", u"18"}, false, {}},
        {{u"1", u"0", u"5", u"18", u"4", u"9"}, false, {}},
        {{u"-1", u"0"}, false, {}},
        {{u"x", u"0", u"5"}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.columns.size());
        Fm3::NetworkCommand answer(Fm3::String("startvideomode"));
        for (const std::u16string& column : c.columns)
            answer.AddColumn(column);
        Fm3::Array<std::int32_t> list;
        // The leftover 77 has to be gone after a good read and after a refused one alike, so a
        // caller never sees old or half-read entries.
        list.Append(77);
        EXPECT_EQ(StateMenuTrackSelectionVideo::ReadVideoList(answer, list), c.read);
        std::vector<int> read;
        for (int i = 0; i < list.GetQuantity(); ++i)
            read.push_back(list[i]);
        EXPECT_EQ(read, c.list);
    }

    // An answer that does not fit the layout shows the network error box,
    // and "cancel" goes back to the main menu.
    ShowState(StateMenuTrackSelectionVideo::ClassType());
    ASSERT_TRUE(AwaitDialog("videomode_trackselection"));
    ClearJournal();
    // A count of 2 with one triple has 5 columns where 8 are needed. Login and status are both
    // good, so the layout alone causes the error.
    Reply(0, Fm3::NetworkRequest::StatusOk, {u"2", u"0", u"5", u"18", u"4"});
    EXPECT_EQ(Entries("gui "), (std::vector<std::string>{"gui close videomode_trackselection -1",
                                                         "gui alias networkbox_message message_network_error",
                                                         "gui dialog networkbox modal 1 tag '' link 4"}));
    // The login itself was accepted, so registered stays 1 and cancel leads to the main menu,
    // unlike after a refused login.
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
    ASSERT_TRUE(Command("cancel"));
    EXPECT_EQ(ActiveStateName(), "StateMenuMain");
}

TEST_F(MenuVideoSelection, ARefusedLoginCancelsToTheLoginAndAGivenUpRequestIsSentAgainOnRetry)
{
    ShowState(StateMenuTrackSelectionVideo::ClassType());
    ASSERT_TRUE(AwaitDialog("videomode_trackselection"));
    // Only the session's answers count.
    Fm3::NetworkEvent other(nullptr, menu, ActiveState());
    ActiveState()->OnEvent(&other);
    EXPECT_EQ(DialogName(), "videomode_trackselection");

    Reply(0, Fm3::NetworkRequest::StatusGivenUp);
    EXPECT_EQ(DialogName(), "networkbox_retry");
    // Taken before the retry, so that a larger number afterwards proves that something new reached
    // the server.
    const std::size_t batches = server.GetBatches().size();
    ASSERT_TRUE(Command("retry"));
    EXPECT_EQ(Count("gui close networkbox_retry -1"), 1);
    EXPECT_EQ(DialogName(), "networkbox");
    ASSERT_TRUE(AwaitDialog("videomode_trackselection"));
    EXPECT_GT(server.GetBatches().size(), batches);

    // The login's refusal counts even though the request itself succeeded: registered drops to 0,
    // the plain box opens instead of the retry one, and cancel leads to the login.
    Reply(5, Fm3::NetworkRequest::StatusOk);
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 0);
    ASSERT_TRUE(Command("cancel"));
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
}
