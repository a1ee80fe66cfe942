#include "game/app/menu/MenuTestSupport.h"
#include "GccStringWarnings.h"

#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/scene/animation/Mixer.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuTrackSelection.h"
#include "game/app/menu/TrackChoice.h"
#include "tools/demodata/set/EditionConfig.h"

#include <cmath>
#include <fstream>
#include <sys/stat.h>

using namespace MenuTesting;

namespace MenuTrackSelectionTestParts
{

// One track of a generated edition: its id and whether its scene is
// installed.
struct Track
{
    int id;
    bool installed;
};

// A generated edition's "AppConfig.xml" with the tracks in order (named
// "t<id>"), its "onlinemodes" replaced by the value given (null: none,
// which cannot be read).
std::string EditionWith(const std::vector<Track>& tracks, const char* onlineModes = "0")
{
    std::vector<DemoData::TrackConfig> configs;
    for (const Track& track : tracks)
    {
        DemoData::TrackConfig config;
        config.id = track.id;
        FM_STRING_CONCAT_BEGIN
        config.name = "t" + std::to_string(track.id);
        FM_STRING_CONCAT_END
        config.areaQualify = config.name;
        config.areaTournament = config.name;
        configs.push_back(config);
    }
    std::string text = DemoData::EditionConfig::Xml(configs, {});
    const std::string from = "onlinemodes=\"0\"";
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(),
                     onlineModes ? "onlinemodes=\"" + std::string(onlineModes) + "\"" : std::string());
    return text;
}

// The track selection over a generated edition whose installed tracks have
// their scene files in a search path of the game.
class MenuTrackSelection : public MenuFixture
{
protected:
    void Start(const std::vector<Track>& tracks, const char* onlineModes = "0")
    {
        start.fileIO->files["AppConfig.xml"] = EditionWith(tracks, onlineModes);
        StartGame();
        ASSERT_EQ(::mkdir("installed", 0700), 0);
        ASSERT_EQ(::mkdir("installed/scene", 0700), 0);
        start.fileIO->AddSearchPath(Fm3::String((start.directory + "/installed/").c_str()), false);
        for (const Track& track : tracks)
        {
            if (!track.installed)
                continue;
            const std::string folder = "installed/scene/t" + std::to_string(track.id);
            ::mkdir(folder.c_str(), 0700);
            std::ofstream(folder + "/t" + std::to_string(track.id) + ".fmof") << "scene";
        }
        ActivateMenu();
    }

    Fm3::GuiButton* Button(const char* name) { return dynamic_cast<Fm3::GuiButton*>(StateElement(name)); }
    // The names of the state's buttons among the given ones that are down.
    std::vector<std::string> Selected(const std::vector<std::string>& names)
    {
        std::vector<std::string> down;
        for (const std::string& name : names)
        {
            Fm3::GuiButton* button = Button(name.c_str());
            if (button && button->IsDown())
                down.push_back(name);
        }
        return down;
    }
    std::vector<std::string> SelectedTracks()
    {
        return Selected({"track0", "track1", "track2", "track3", "track4", "track5"});
    }
    std::vector<std::string> SelectedWeathers() { return Selected({"weather0", "weather1", "weather2"}); }
    bool IsDisabled(const char* name)
    {
        Fm3::GuiButton* button = Button(name);
        return button && button->IsDisabled();
    }
    // The button fires its command whatever its state, as a layout of
    // another edition might let it.
    bool Force(const char* name)
    {
        Fm3::GuiElement* element = StateElement(name);
        if (!element)
            return false;
        gui->SendCommand(element);
        GuiFrame();
        return true;
    }
};

// A generated edition, the stored choice and what the page shows of it.
struct ChoiceCase
{
    const char* title;
    std::vector<Track> tracks;
    int storedTrack;
    int storedWeather;
    // The track button selected (none: -1), the track index stored after.
    int selected;
    int storedAfter;
    bool raceDisabled;
    const char* weatherButton;
};

} // namespace MenuTrackSelectionTestParts

using namespace MenuTrackSelectionTestParts;

class MenuTrackSelectionChoice : public MenuTrackSelection, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(MenuTrackSelectionChoice, OnlyInstalledTracksCanBeChosenAndTheStoredChoiceFallsBackToTheFirstOfThem)
{
    const ChoiceCase& c = GetParam();
    Start(c.tracks);
    ProfileConfig::SetSelectedTrack(ActiveProfile(), c.storedTrack);
    ProfileConfig::SetSelectedWeather(ActiveProfile(), c.storedWeather);
    ShowState(StateMenuTrackSelection::ClassType());

    EXPECT_EQ(Count("gui alias trackselection_player optionssound_avatar"), 1);
    EXPECT_EQ(Count("gui dialog trackselection modal 0 tag '' link 4"), 1);
    EXPECT_EQ(Count("gui hud ad_trackselection 0 1 1 0.02"), 1);
    for (std::size_t i = 0; i < c.tracks.size(); ++i)
        EXPECT_EQ(IsDisabled(("track" + std::to_string(i)).c_str()), !c.tracks[i].installed) << "track" << i;
    // The buttons beyond the edition's list are greyed out.
    for (int i = static_cast<int>(c.tracks.size()); i < TrackChoice::TrackButtons; ++i)
        EXPECT_TRUE(IsDisabled(("track" + std::to_string(i)).c_str())) << "track" << i;
    const std::vector<std::string> selected =
        c.selected < 0 ? std::vector<std::string>{}
                       : std::vector<std::string>{"track" + std::to_string(c.selected)};
    EXPECT_EQ(SelectedTracks(), selected);
    EXPECT_EQ(ProfileConfig::GetSelectedTrack(ActiveProfile()), c.storedAfter);
    EXPECT_EQ(IsDisabled("race"), c.raceDisabled);
    auto* race = Button("race");
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->HasFocus(), !c.raceDisabled);
    EXPECT_EQ(SelectedWeathers(), std::vector<std::string>{c.weatherButton});
    EXPECT_EQ(ProfileConfig::GetSelectedWeather(ActiveProfile()), c.storedWeather);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedEditions, MenuTrackSelectionChoice,
    ::testing::Values(
        ChoiceCase{"nothing installed", {{1, false}, {18, false}, {7, false}}, 0, 3, -1, 0, true, "weather0"},
        ChoiceCase{
            "nothing installed, beyond the list", {{1, false}, {18, false}}, 4, 4, -1, 4, true, "weather1"},
        ChoiceCase{"an empty list", {}, 0, 2, -1, 0, true, "weather2"},
        ChoiceCase{"the stored one", {{1, false}, {18, true}, {7, true}}, 2, 2, 2, 2, false, "weather2"},
        ChoiceCase{"beyond the list", {{1, true}, {18, true}, {7, true}}, 5, 3, 0, 0, false, "weather0"},
        ChoiceCase{"beyond the list, the first not installed",
                   {{1, false}, {18, false}, {7, true}},
                   9,
                   7,
                   2,
                   2,
                   false,
                   "weather0"},
        ChoiceCase{"the stored one not installed",
                   {{1, true}, {18, false}, {7, true}},
                   1,
                   0,
                   0,
                   0,
                   false,
                   "weather0"},
        ChoiceCase{"negative", {{1, false}, {18, true}}, -3, -1, 1, 1, false, "weather0"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::to_string(info.index); });

TEST_F(MenuTrackSelection, ATrackThatCannotBeChosenKeepsTheChoiceAndSaysWhy)
{
    Start({{1, true}, {18, false}, {7, true}});
    ProfileConfig::SetSelectedTrack(ActiveProfile(), 2);
    ShowState(StateMenuTrackSelection::ClassType());
    ASSERT_EQ(SelectedTracks(), std::vector<std::string>{"track2"});

    // An installed track is chosen and stored.
    ASSERT_TRUE(Force("track0"));
    EXPECT_EQ(ProfileConfig::GetSelectedTrack(ActiveProfile()), 0);
    EXPECT_EQ(Count("gui dialog messagebox modal 1 tag '' link 4"), 0);

    // One not installed, and a button beyond the edition's list: the chosen
    // button is selected again and the box says why.
    for (const char* button : {"track1", "track4"})
    {
        SCOPED_TRACE(button);
        ClearJournal();
        Button(button)->SetSelected(true);
        ASSERT_TRUE(Force(button));
        EXPECT_EQ(SelectedTracks(), std::vector<std::string>{"track0"});
        EXPECT_EQ(ProfileConfig::GetSelectedTrack(ActiveProfile()), 0);
        EXPECT_EQ(Entries("gui "),
                  (std::vector<std::string>{"gui alias messagebox_message message_track_unavailable",
                                            "gui dialog messagebox modal 1 tag '' link 4"}));
        // Its "okay" closes it; the page stays.
        ASSERT_TRUE(Press(OpenDialog("messagebox"), "okay"));
        GuiFrame();
        EXPECT_EQ(Count("gui close messagebox -1"), 1);
        EXPECT_EQ(ActiveStateName(), "StateMenuTrackSelection");
    }

    // The weathers by their buttons.
    const std::pair<const char*, int> weathers[] = {{"weather1", 4}, {"weather2", 2}, {"weather0", 3}};
    for (const auto& [button, weather] : weathers)
    {
        ASSERT_TRUE(Force(button));
        EXPECT_EQ(ProfileConfig::GetSelectedWeather(ActiveProfile()), weather);
    }
}

TEST_F(MenuTrackSelection, RaceStartsTheRaceOfTheMenusRaceTypeOnTheChosenTrackAndWeather)
{
    struct Case
    {
        int raceType;
        int track; // stored index
        int weather;
        int expectedRaceType; // -1: no race
        int expectedTrack;
    };
    const Case cases[] = {
        {MenuMode::RaceTraining, 1, 4, 0, 18},
        {MenuMode::RaceQualifying, 2, 2, 1, 7},
        // A stored index beyond the list counts as the last one.
        {MenuMode::RaceTraining, 8, 3, 0, 7},
        {MenuMode::RaceTournament, 1, 3, -1, 0},
        {MenuMode::RaceCash, 1, 3, -1, 0},
    };
    Start({{1, true}, {18, true}, {7, true}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raceType);
        SCOPED_TRACE(c.track);
        menuParts->requests.clear();
        start.game->SetMode(menu);
        menu->raceType = c.raceType;
        ShowState(StateMenuTrackSelection::ClassType());
        // Stored after the page's check.
        ProfileConfig::SetSelectedTrack(ActiveProfile(), c.track);
        ProfileConfig::SetSelectedWeather(ActiveProfile(), c.weather);
        ClearJournal();
        ASSERT_TRUE(Command("race"));
        EXPECT_EQ(Count("gui close ad_menuback_top 0"), 1);
        EXPECT_EQ(Count("gui close ad_menuback_bottom 0"), 1);
        if (c.expectedRaceType < 0)
        {
            EXPECT_TRUE(menuParts->requests.empty());
            EXPECT_EQ(ActiveStateName(), "StateMenuTrackSelection");
            continue;
        }
        ASSERT_EQ(menuParts->requests.size(), 1u);
        const RaceModeRequest& race = menuParts->requests[0];
        EXPECT_EQ(race.kind, RaceModeRequest::Live);
        EXPECT_EQ(race.raceType, c.expectedRaceType);
        EXPECT_EQ(race.track, c.expectedTrack);
        EXPECT_EQ(race.weather, c.weather);
        EXPECT_FALSE(race.video);
        EXPECT_EQ(start.game->GetMode(), start.game->GetRaceMode());
        // The menu's deactivation left the page: its banner and page closed.
        EXPECT_EQ(Count("gui close ad_trackselection -1"), 1);
        EXPECT_EQ(Count("gui close trackselection -1"), 1);
    }
}

// The edition's "onlinemodes" and the state "back" goes to.
struct BackCase
{
    const char* onlineModes;
    const char* back;
};

class MenuTrackSelectionBack : public MenuTrackSelection, public ::testing::WithParamInterface<BackCase>
{
};

TEST_P(MenuTrackSelectionBack, BackGoesToThePlayMenuWhenTheEditionHasOnlineModesAndPlayerToTheAppearance)
{
    const BackCase& c = GetParam();
    Start({{1, true}}, c.onlineModes);
    ShowState(StateMenuTrackSelection::ClassType());
    menu->optionsFlag = true;
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), c.back);
    // Only the road into the play menu clears the options flag.
    EXPECT_EQ(menu->optionsFlag, std::string(c.back) == "StateMenuMain");

    ShowState(StateMenuTrackSelection::ClassType());
    ASSERT_TRUE(Command("player"));
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsPlayer");
}

// An unreadable value counts as online modes.
INSTANTIATE_TEST_SUITE_P(OnlineModes, MenuTrackSelectionBack,
                         ::testing::Values(BackCase{"0", "StateMenuMain"}, BackCase{"1", "StateMenuPlay"},
                                           BackCase{nullptr, "StateMenuPlay"}));

namespace MenuTrackSelectionTestParts
{

// The angle of a rotation about (0, 1, 0): its first column is (cos, 0,
// -sin).
float Angle(const Fm3::Matrix3f& rotation)
{
    const Fm3::Vector3f x = rotation.GetColumn(0);
    return std::atan2(-x.z, x.x);
}

} // namespace MenuTrackSelectionTestParts

// On the demo edition's skier: the profile's skier shows once its textures
// have loaded, plays the menu animation and turns while a turn button is
// held; leaving the page lets it go.
TEST_F(MenuTrackSelection, TheProfilesSkierShowsAnimatedAndTurnsWhileATurnButtonIsHeld)
{
    UseWholeEdition();
    StartGame();
    ActivateMenu();
    for (int frame = 0; frame < 2000 && ActiveStateName() == "StateMenuLoading"; ++frame)
    {
        menu->Update(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ActiveStateName(), "StateMenuMain");
    // A suit style beyond the edition's dresses shows the last one.
    ProfileConfig::SetSuitStyle(ActiveProfile(), 99);
    ShowState(StateMenuTrackSelection::ClassType());
    auto* state = static_cast<StateMenuTrackSelection*>(ActiveState());
    ASSERT_NE(state->preview.GetModel(), nullptr);
    ASSERT_NE(state->preview.GetPending(), nullptr);
    EXPECT_EQ(state->look.suitStyle, start.game->GetSuitStyleCount() - 1);
    EXPECT_EQ(state->look.gender, ProfileConfig::GetGender(ActiveProfile()));
    for (int frame = 0; frame < 2000 && !state->preview.GetDisplayed(); ++frame)
    {
        menu->Update(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Fm3::Node* skier = state->preview.GetDisplayed();
    ASSERT_NE(skier, nullptr);
    EXPECT_EQ(state->preview.GetPending(), nullptr);
    // Held beyond the skier's life.
    Fm3::Pointer<Fm3::Mixer> mixer(MenuSkierPreview::MixerOf(skier));
    ASSERT_NE(mixer, nullptr);
    state->preview.FindAnimation();
    EXPECT_TRUE(mixer->IsAnimationPlaying(state->preview.GetAnimationIndex()));

    // Standing still until a turn button is held: half a turn per second.
    const float before = Angle(skier->local.GetRotate());
    menu->Update(0.25);
    EXPECT_NEAR(Angle(skier->local.GetRotate()), before, 1e-5f);
    auto* left = Button("turn_left");
    ASSERT_NE(left, nullptr);
    left->SetSelected(true);
    gui->SendCommand(left);
    menu->Update(0.25);
    EXPECT_NEAR(Angle(skier->local.GetRotate()), before - 0.25f * Fm3::Math::PI, 1e-4f);
    left->SetSelected(false);
    gui->SendCommand(left);
    menu->Update(0.25);
    EXPECT_NEAR(Angle(skier->local.GetRotate()), before - 0.25f * Fm3::Math::PI, 1e-4f);

    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(state->preview.GetRoot(), nullptr);
    EXPECT_EQ(state->preview.GetDisplayed(), nullptr);
    EXPECT_EQ(state->preview.GetModel(), nullptr);
    EXPECT_FALSE(mixer->IsAnimationPlaying(state->preview.GetAnimationIndex()));
}
