// The live start menu's pages: the ski values balanced, stored and matched
// to a preset; the online ghost modes wrapping; the training ghost page
// with one profile; the friends page's commands that name nobody.

#include "game/race/live/run/LiveRunSupport.h"
#include "game/race/NamedCommand.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/scene/graph/Node.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"

#include <algorithm>

using namespace LiveRunTesting;

namespace LiveStartMenuTesting
{

// Every helper looks its widget up afresh in the page of the menu, so a test may change pages
// between two calls without holding on to an element of the old page. Tests put values into the
// profile or the menu's fields, enter the menu, send a command by name and then read the profile,
// the page and the top state.
class LiveStartMenuTest : public LiveRunFixture
{
protected:
    StateRaceLiveStartMenu* Menu() const { return Top<StateRaceLiveStartMenu>(); }
    // The start menu whether on top or not.
    StateRaceLiveStartMenu* Registered() const
    {
        // The registry hands back a pointer to its slot, null when the state is not registered, so
        // the slot is tested before the state in it is cast.
        Fm3::Pointer<Fm3::ModeState>* found =
            live->GetStack()->GetRegistry().Find(Fm3::String("StateRaceLiveStartMenu"));
        return found ? dynamic_cast<StateRaceLiveStartMenu*>(found->Get()) : nullptr;
    }

    // Null when the menu is not there or its dialog is of another type; tests that change state
    // must not count on a page.
    Fm3::GuiDialog* Page() const
    {
        StateRaceLiveStartMenu* menu = Menu();
        return menu ? dynamic_cast<Fm3::GuiDialog*>(menu->GetDialog()) : nullptr;
    }

    // The search goes by id and button type, yet inputs and check boxes are found by it too: Type
    // and Untick cast the result down to those classes. A missing page or element gives null.
    Fm3::GuiButton* Button(const char* id) const
    {
        Fm3::GuiDialog* page = Page();
        return page ? dynamic_cast<Fm3::GuiButton*>(
                          page->FindElement(Fm3::String(id), Fm3::GuiButton::ClassType()))
                    : nullptr;
    }

    // Types the text into the page's input of that id.
    void Type(const char* id, const std::u16string& text)
    {
        // A cast of null stays null, so one check covers a missing element and one of the wrong
        // type. A failed assertion leaves this helper, not the test that called it.
        auto* input = dynamic_cast<Fm3::GuiInput*>(Button(id));
        ASSERT_NE(input, nullptr) << id;
        input->SetText(text, false);
    }

    // A command of a button outside the page (a box's).
    bool Command(const char* name)
    {
        // The element carries just the name and goes straight to the menu, without the search in
        // the page. The menu must be there, as it is not checked.
        NamedCommand element(gui.get(), name);
        return Menu()->OnCommand(&element);
    }

    // This sets the box's state ahead of the command. Tests follow it with a Press of the same id,
    // which has the menu act on the state it finds.
    void Untick(const char* id)
    {
        auto* box = dynamic_cast<Fm3::GuiCheckBox*>(Button(id));
        ASSERT_NE(box, nullptr) << id;
        box->SetChecked(false);
    }

    // The order is carve, grip, speed, the same as in the vectors of the ski cases.
    std::vector<int> StoredSki() const
    {
        return {ProfileConfig::GetSkiCarve(profile), ProfileConfig::GetSkiGrip(profile),
                ProfileConfig::GetSkiSpeed(profile)};
    }

    // The names of all pressed presets are joined, so a comparison with one name also fails when
    // two are down ("preset1preset3") or none is (an empty string).
    std::string SelectedPreset() const
    {
        std::string selected;
        for (const char* preset : {"preset0", "preset1", "preset2", "preset3"})
        {
            Fm3::GuiButton* button = Button(preset);
            if (button && button->IsDown())
                selected += preset;
        }
        return selected;
    }
};

} // namespace LiveStartMenuTesting

using namespace LiveStartMenuTesting;

// The track page tells of the race's own track and weather: a challenge's
// are the tournament's, not the last ones the player chose for training.
TEST_F(LiveStartMenuTest, TheTrackPageShowsTheRacesOwnTrackAndWeather)
{
    // The profile's track 0 and weather 4 differ from the race's 2 and 2, so a page that read the
    // player's choice would show the wrong title and picture.
    ProfileConfig::SetSelectedTrack(profile, 0);
    ProfileConfig::SetSelectedWeather(profile, 4);
    host.track.index = 2;
    for (int raceType : {RaceLiveMode::Tournament, RaceLiveMode::Training})
    {
        SCOPED_TRACE(raceType);
        MakeMode(raceType);
        Enter<StateRaceLiveStartMenu>();
        ASSERT_NE(Menu(), nullptr);
        Menu()->ShowPage(StateRaceLiveStartMenu::PageTrack);
        GuiFrame();
        std::u16string title;
        gui->GetElementText(title, Fm3::String("track2"), Fm3::String("trackselection"));
        // Without this check a missing text would match an equally empty title on the page.
        ASSERT_FALSE(title.empty());
        EXPECT_EQ(DialogText(Page(), "title"), SystemDoubles::Narrow(title));
        auto* weather = dynamic_cast<Fm3::GuiImage*>(Page()->FindElement(Fm3::String("weather"), Fm3::GuiImage::ClassType()));
        ASSERT_NE(weather, nullptr);
        // The mode's weather 2 is ice.
        EXPECT_EQ(std::string(weather->GetSource().GetText()), "weather_icy_dwn");
        // The next round makes a new mode, so this one closes its HUD elements while it still
        // exists and is then released.
        live->CloseHudElements();
        live.reset();
    }
}

TEST_F(LiveStartMenuTest, TheSkiPageBalancesStoresAndMatchesThePresets)
{
    struct Case
    {
        const char* what;
        // Carve, grip, speed, as in StoredSki; expected has the same order.
        std::vector<int> stored;
        const char* field; // typed into, or null
        const char* typed;
        const char* command;
        std::vector<int> expected;
        const char* preset;
        const char* sum;
    };
    // A value that rises takes what exceeds 100 from the others: carve 80 with grip 26 makes 106,
    // so grip drops by 6 to 20; speed 1 makes 101, so carve, larger than grip, drops to 73. A
    // value that falls is not made up for: 35 + 49 + 15 stays at 99. Zero is the lower end, which
    // leaves 0 + 50 + 15 = 65. Values that fit no fixed preset select preset3.
    const Case cases[] = {
        {"typing 80 into carve", {74, 26, 0}, "carve", "80", "carve", {80, 20, 0}, "preset3", "100%"},
        {"speed plus gives way from the larger",
         {74, 26, 0},
         nullptr,
         "",
         "speed_plus",
         {73, 26, 1},
         "preset3",
         "100%"},
        {"the custom preset", {74, 26, 0}, nullptr, "", "preset3", {33, 33, 34}, "preset3", "100%"},
        {"a preset matched", {40, 26, 0}, nullptr, "", "preset1", {35, 50, 15}, "preset1", "100%"},
        {"grip minus below a full sum",
         {35, 50, 15},
         nullptr,
         "",
         "grip_minus",
         {35, 49, 15},
         "preset3",
         "99%"},
        {"carve minus at zero", {0, 50, 15}, nullptr, "", "carve_minus", {0, 50, 15}, "preset3", "65%"},
    };
    MakeMode(RaceLiveMode::Training);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The values are stored before the menu is entered, so that the page opens on this case's
        // numbers and not on the result of the case before.
        ProfileConfig::SetSkiCarve(profile, c.stored[0]);
        ProfileConfig::SetSkiGrip(profile, c.stored[1]);
        ProfileConfig::SetSkiSpeed(profile, c.stored[2]);
        Enter<StateRaceLiveStartMenu>();
        ASSERT_NE(Menu(), nullptr);
        // The menu opens on the ski page, so the command below needs no change of page first.
        ASSERT_EQ(Menu()->page, StateRaceLiveStartMenu::PageSki);
        if (c.field)
            Type(c.field, u"80");
        // For a typed value the command bears the field's own name and makes the menu take over
        // the text; the other cases send a button's command alone.
        ASSERT_TRUE(Press(c.command));
        EXPECT_EQ(StoredSki(), c.expected);
        EXPECT_EQ(SelectedPreset(), c.preset);
        EXPECT_EQ(DialogText(Page(), "sum"), c.sum);
        EXPECT_EQ(DialogText(Page(), "carve"), std::to_string(c.expected[0]));
        EXPECT_EQ(DialogText(Page(), "speed"), std::to_string(c.expected[2]));
    }
}

TEST_F(LiveStartMenuTest, TheOnlineGhostModeWrapsAndTheVideoModeShowsAsTheBest)
{
    struct Case
    {
        int stored;
        const char* command; // or null
        int expected;
    };
    // The modes run from 1 to 5 and wrap at both ends. A stored 6 counts as 2: opening the page
    // alone turns it into 2, and "more" from there gives 3, not 1.
    const Case cases[] = {{5, "more", 1}, {1, "less", 5}, {6, nullptr, 2}, {6, "more", 3}, {3, "less", 2}};
    MakeMode(RaceLiveMode::Qualification);
    for (const Case& c : cases)
    {
        // The command may be null, which must not be added to a string, so an empty text stands
        // in.
        SCOPED_TRACE(std::to_string(c.stored) + (c.command ? c.command : ""));
        ProfileConfig::SetGhostMode(profile, c.stored);
        Enter<StateRaceLiveStartMenu>();
        ASSERT_TRUE(Press("ghost"));
        ASSERT_EQ(Menu()->page, StateRaceLiveStartMenu::PageGhost);
        // Cleared after the page is open, so that the check below sees what the command itself
        // sets.
        Menu()->ghostSettingsChanged = false;
        if (c.command)
        {
            ASSERT_TRUE(Press(c.command));
            EXPECT_TRUE(Menu()->ghostSettingsChanged);
        }
        // In the case without a command this shows that opening the page writes the corrected mode
        // back to the profile.
        EXPECT_EQ(ProfileConfig::GetGhostMode(profile), c.expected);
        EXPECT_EQ(DialogText(Page(), "mode"),
                  GuiText(("getghost_mode" + std::to_string(c.expected)).c_str()));
        EXPECT_EQ(DialogText(Page(), "parameter_help"),
                  GuiText(("getghost_help_mode" + std::to_string(c.expected)).c_str()));
        Fm3::GuiButton* parameter = Button("parameter");
        ASSERT_NE(parameter, nullptr);
        // Modes 3, 4 and 5 show the parameter button; 1 and 2 hide it.
        EXPECT_EQ(parameter->IsVisible(), c.expected > 2);
    }
}

TEST_F(LiveStartMenuTest, InTrainingWithOneProfileTheOwnGhostIsForced)
{
    MakeMode(RaceLiveMode::Training);
    // Starting from 0 proves that the 1 found below was written by the menu.
    ProfileConfig::SetShowOwnGhost(profile, 0);
    Enter<StateRaceLiveStartMenu>();
    ASSERT_TRUE(Press("ghost"));
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetName(), Fm3::String("startmenu_ghost_train"));
    EXPECT_TRUE(Button("friends")->IsDisabled());
    EXPECT_EQ(ProfileConfig::GetShowOwnGhost(profile), 1);
    ASSERT_NE(Button("mine"), nullptr);
    EXPECT_TRUE(Button("mine")->IsDown());
    EXPECT_TRUE(Button("mine")->IsDisabled());
    // With a single profile there is no other ghost to step to.
    EXPECT_TRUE(Button("less")->IsDisabled());
    EXPECT_TRUE(Button("more")->IsDisabled());
    // Nothing stored: no run to watch or delete.
    EXPECT_TRUE(Button("watch")->IsDisabled());
    EXPECT_TRUE(Button("delete")->IsDisabled());
    EXPECT_EQ(DialogText(Page(), "mode"), "Anna");

    // Unticking it changes nothing.
    Untick("mine");
    ASSERT_TRUE(Press("mine"));
    // The menu takes the untick back: the setting stays at 1 and the box is down again.
    EXPECT_EQ(ProfileConfig::GetShowOwnGhost(profile), 1);
    EXPECT_TRUE(Button("mine")->IsDown());

    // With a second profile it may be turned off, and the other one shows.
    Profile* other = profiles->Add(Fm3::String("Bert"));
    ASSERT_NE(other, nullptr);
    // The run is stored for the known track and weather 2, the key under which the other tests
    // here store the runs they watch.
    ProfileConfig::SetTrainingRace(
        other, host.knownTrack, 2,
        Fm3::String(LiveRunText(LiveRunRecord("Bert", 0, 2, {1, 2, 3}, 3)).c_str()));
    // Going to another page and back has the ghost page set up again, now with two profiles to
    // count.
    ASSERT_TRUE(Press("track"));
    ASSERT_TRUE(Press("ghost"));
    EXPECT_FALSE(Button("mine")->IsDisabled());
    Untick("mine");
    ASSERT_TRUE(Press("mine"));
    EXPECT_EQ(ProfileConfig::GetShowOwnGhost(profile), 0);
    EXPECT_FALSE(Button("more")->IsDisabled());
    // Anna still has no stored run, so it is Bert's that makes watching possible.
    EXPECT_FALSE(Button("watch")->IsDisabled());
    EXPECT_EQ(DialogText(Page(), "mode"), "Bert");
    EXPECT_EQ(ProfileConfig::GetGhostProfileName(profile), Fm3::String("Bert"));
}

TEST_F(LiveStartMenuTest, FriendsCommandsThatNameNobodyStayInTheMenu)
{
    MakeMode(RaceLiveMode::Qualification);
    Enter<StateRaceLiveStartMenu>();
    StateRaceLiveStartMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // No login: the friends request shows the error box beside the page.
    ASSERT_TRUE(Press("friends"));
    EXPECT_NE(menu->mpNetworkBox, nullptr);
    // "cancel" belongs to the error box and not to the page, so it is sent through Command instead
    // of Press.
    ASSERT_TRUE(Command("cancel"));
    EXPECT_EQ(menu->mpNetworkBox, nullptr);

    // The list is marked as loaded and filled by hand, which stands in for an answer to the
    // friends request.
    menu->friendsLoaded = true;
    for (const char16_t* name : {u"Rival", u"Bert", u"Carl"})
    {
        Fm3::GhostListEntry entry;
        entry.name = name;
        menu->friends.Append(entry);
    }
    menu->ShowFriends(0);
    // Picking a friend sets mode 4, so starting from 2 lets a wrongly accepted row show up.
    ProfileConfig::SetGhostMode(profile, 2);

    // "add" with an empty name, then the rows past the three friends.
    for (const char* command : {"add", "remove5", "ghost3", "remove3"})
    {
        SCOPED_TRACE(command);
        // The command still has to count as handled, even though it changes nothing.
        ASSERT_TRUE(Press(command));
        EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
        EXPECT_EQ(menu->page, StateRaceLiveStartMenu::PageFriends);
        EXPECT_EQ(menu->friends.GetQuantity(), 3);
        EXPECT_EQ(ProfileConfig::GetGhostMode(profile), 2);
    }
    EXPECT_TRUE(Button("remove2")->IsVisible());
    EXPECT_FALSE(Button("remove3")->IsVisible());
    // Three friends fit on the page, so there is nothing to scroll to in either direction.
    EXPECT_TRUE(Button("up")->IsDisabled());
    EXPECT_TRUE(Button("down")->IsDisabled());

    // A row of a friend picks his ghost.
    ASSERT_TRUE(Press("ghost1"));
    // Row 1 is the second friend: the mode becomes 4 and his name its parameter.
    EXPECT_EQ(ProfileConfig::GetGhostMode(profile), 4);
    EXPECT_EQ(ProfileConfig::GetGhostParameter(profile), u"Bert");
    EXPECT_EQ(menu->page, StateRaceLiveStartMenu::PageGhost);
    EXPECT_TRUE(menu->ghostSettingsChanged);
}

namespace LiveStartMenuTesting
{

// The names of the GUI's open dialogs.
std::vector<std::string> OpenDialogs(ScreenTesting::GameLikeGui& gui)
{
    std::vector<std::string> names;
    for (int i = 0; i < gui.GetStackQuantity(); ++i)
    {
        Fm3::GuiDialog* dialog = gui.GetDialog(i);
        // A closing dialog can still be on the stack, so it is left out here.
        if (dialog && !dialog->IsClosing())
            names.push_back(dialog->GetName().GetText());
    }
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace LiveStartMenuTesting

TEST_F(LiveStartMenuTest, RaceGoesToTheCountdownOrAsksForANewGame)
{
    struct Case
    {
        const char* what;
        int raceType;
        double windowLeft; // seconds of the online window
        bool ghostChanged;
        const char* next;
    };
    // Training goes to the countdown even with no time left and a changed ghost. Online, either a
    // changed ghost or too little time asks for a new game: 700 s are enough, 660 s are not.
    const Case cases[] = {
        {"training", RaceLiveMode::Training, 0.0, true, "StateRaceLiveStarting"},
        {"online with time and the same ghost", RaceLiveMode::Qualification, 700.0, false,
         "StateRaceLiveStarting"},
        {"online with the ghost changed", RaceLiveMode::Qualification, 700.0, true, "StateRaceLiveNewGame"},
        {"online with 660 s left", RaceLiveMode::Qualification, 660.0, false, "StateRaceLiveNewGame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakeMode(c.raceType);
        live->SetOnlineDeadline(c.windowLeft, 1);
        Enter<StateRaceLiveStartMenu>();
        StateRaceLiveStartMenu* menu = Menu();
        ASSERT_NE(menu, nullptr);
        // Set after the menu is entered, so that the case's value holds whatever entering did to
        // the flag.
        menu->ghostSettingsChanged = c.ghostChanged;
        ASSERT_TRUE(Press("race"));
        EXPECT_EQ(TopName(), c.next);
        // The menu is no longer on top, but the pointer taken before still serves to read it. The
        // flag ends up cleared in all four cases.
        EXPECT_FALSE(menu->ghostSettingsChanged);
        // The menu's page and its ad are gone.
        GuiFrame();
        EXPECT_FALSE(Contains(OpenDialogs(*gui), "startmenu_ski"));
        live->CloseHudElements();
        live.reset();
        // The dialogs are closed and a frame is run, so that the next case does not find this
        // one's dialogs among the open ones.
        gui->CloseAllDialogs();
        GuiFrame();
    }
}

TEST_F(LiveStartMenuTest, TrainingRaceAndWatchBuildTheGhostRowsFromTheStoredRuns)
{
    MakeMode(RaceLiveMode::Training);
    // The nickname differs from the profile's name Anna, so the rows show which of the two is
    // used.
    ProfileConfig::SetNickname(profile, u"Annie");
    ProfileConfig::SetTrainingRace(
        profile, host.knownTrack, 2,
        Fm3::String(LiveRunText(LiveRunRecord("Annie", 0, 2, {1, 2, 61000}, 61000)).c_str()));
    Enter<StateRaceLiveStartMenu>();
    ASSERT_TRUE(Press("race"));
    // The one stored run fills both rows, hence the same name and time in each.
    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(live->ghostRows[i].name, u"Annie");
        EXPECT_EQ(live->ghostRows[i].second, 61000);
    }

    // "watch" replays the own stored run behind an empty row.
    live->SetState(&StateRaceLiveStartMenu::ClassType());
    ASSERT_EQ(TopName(), "StateRaceLiveStartMenu");
    ASSERT_TRUE(Press("ghost"));
    ASSERT_EQ(TopName(), "StateRaceLiveStartMenu");
    // Raised by hand to show that "watch" clears it.
    Menu()->ghostSettingsChanged = true;
    ASSERT_TRUE(Press("watch"));
    EXPECT_EQ(TopName(), "StateRaceLiveReplay");
    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(live->ghostRows[0].name, u"");
    EXPECT_EQ(live->ghostRows[1].name, u"Annie");
    EXPECT_EQ(live->ghostRows[1].second, 61000);
    // The replay is on top now, so Menu would not find the menu; it is read from the registry.
    EXPECT_FALSE(Registered()->ghostSettingsChanged);

    // A run of another track queues nothing and still opens the replay.
    Fm3::Pointer<RaceData> other = LiveRunRecord("Annie", 0, 2, {1}, 5000);
    // The run sits in the known track's slot but names another track in itself, so it is found and
    // then refused. Only the empty row remains and no ghost is queued.
    other->mTrackId = host.knownTrack + 1;
    ProfileConfig::SetTrainingRace(profile, host.knownTrack, 2, Fm3::String(LiveRunText(other).c_str()));
    live->SetState(&StateRaceLiveStartMenu::ClassType());
    ASSERT_TRUE(Press("ghost"));
    ASSERT_TRUE(Press("watch"));
    EXPECT_EQ(TopName(), "StateRaceLiveReplay");
    EXPECT_EQ(live->ghostRows.GetQuantity(), 1);
    EXPECT_EQ(live->GetGhostCount(), 0);
}

TEST_F(LiveStartMenuTest, DeleteAsksFirstAndRemovesTheStoredRuns)
{
    MakeMode(RaceLiveMode::Training);
    ProfileConfig::SetTrainingRace(
        profile, host.knownTrack, 2,
        Fm3::String(LiveRunText(LiveRunRecord("Anna", 0, 2, {1, 2, 3}, 3)).c_str()));
    Enter<StateRaceLiveStartMenu>();
    ASSERT_TRUE(Press("ghost"));
    // Both buttons must be enabled first, or finding them disabled at the end would prove nothing.
    ASSERT_FALSE(Button("delete")->IsDisabled());
    ASSERT_FALSE(Button("watch")->IsDisabled());

    ASSERT_TRUE(Press("delete"));
    StateRaceLiveStartMenu* menu = Menu();
    auto* confirm = dynamic_cast<Fm3::GuiDialog*>(menu->mpConfirmDialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->GetName(), Fm3::String("race_ghost_delete"));
    // The page's own "delete" while the question is open does nothing.
    ASSERT_TRUE(Press("delete"));
    EXPECT_EQ(menu->mpConfirmDialog, confirm);
    Fm3::String stored;
    // The run must outlive the question; it goes only with the answer.
    EXPECT_TRUE(ProfileConfig::GetTrainingRace(profile, host.knownTrack, 2, stored));

    // The box's button has the same name as the page's, so it is looked up in the box and handed
    // to the menu itself. The menu must tell the two apart, since the page's button left the
    // question open.
    Fm3::GuiElement* yes = confirm->FindElementByName(Fm3::String("delete"));
    ASSERT_NE(yes, nullptr);
    menu->OnCommand(yes);
    EXPECT_EQ(menu->mpConfirmDialog, nullptr);
    // A missing entry and an empty one both count as deleted.
    EXPECT_FALSE(ProfileConfig::GetTrainingRace(profile, host.knownTrack, 2, stored) &&
                 stored.GetLength() > 0);
    EXPECT_TRUE(Button("delete")->IsDisabled());
    EXPECT_TRUE(Button("watch")->IsDisabled());
}

TEST_F(LiveStartMenuTest, OwnMusicWithoutMusicFilesOnlySaysSo)
{
    MakeMode(RaceLiveMode::Training);
    // With own music off at the start, the song buttons must be disabled, and the refusal below
    // has to leave them so.
    ProfileConfig::SetOwnMusic(profile, 0);
    Enter<StateRaceLiveStartMenu>();
    ASSERT_TRUE(Press("sound"));
    EXPECT_TRUE(Button("song_prev")->IsDisabled());
    EXPECT_TRUE(Button("song_next")->IsDisabled());
    auto* mine = dynamic_cast<Fm3::GuiCheckBox*>(Button("mine"));
    ASSERT_NE(mine, nullptr);
    // The tick is set first and the command sent after it, as a click would leave the box. The
    // menu then has to undo the tick as well as keep the setting at 0.
    mine->SetChecked(true);
    ASSERT_TRUE(Press("mine"));
    GuiFrame();
    EXPECT_TRUE(Contains(OpenDialogs(*gui), "messagebox"));
    EXPECT_EQ(ProfileConfig::GetOwnMusic(profile), 0);
    EXPECT_FALSE(mine->IsDown());
    EXPECT_TRUE(Button("song_prev")->IsDisabled());
}

TEST_F(LiveStartMenuTest, TheSkiModelShowsTheProfilesStyleColouredForTheValues)
{
    // Three styles have the indices 0 to 2, so the stored 7 becomes 2.
    host.skiStyles = 3;
    MakeMode(RaceLiveMode::Training);
    ProfileConfig::SetSkiStyle(profile, 7);
    Enter<StateRaceLiveStartMenu>();
    StateRaceLiveStartMenu* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // A style past the edition's takes the last one; it waits for the update.
    EXPECT_TRUE(Has("CreateSki 2"));
    ASSERT_NE(menu->mpSkiWaiting, nullptr);
    EXPECT_EQ(menu->mpSkiShown, nullptr);
    // Kept to show that the update moves this same node from waiting to shown and does not make
    // another.
    Fm3::Node* ski = menu->mpSkiWaiting;

    // Emptied so that the entry looked for below must come from the update.
    journal.clear();
    menu->Update(0.02);
    EXPECT_EQ(menu->mpSkiWaiting, nullptr);
    EXPECT_EQ(menu->mpSkiShown, ski);
    ASSERT_NE(menu->mpModelView, nullptr);
    EXPECT_EQ(ski->GetParent(), menu->mpModelView.Get());
    auto* model =
        dynamic_cast<Fm3::GuiModel*>(Page()->FindElement(Fm3::String("ski"), Fm3::GuiModel::ClassType()));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetModel(), menu->mpModelView.Get());
    // Seen through the ski's own camera, drawn after the page: not laid
    // into the page's picture.
    ASSERT_NE(model->GetCamera(), nullptr);
    EXPECT_NE(menu->mpModelView->GetParent(), model->GetNode());
    RaceTesting::ExpectViewportOfElement(*model);
    // Grip, carve, speed: the default (74, 26, 0).
    EXPECT_TRUE(Has("ApplyAvatarAppearance 0 0 26 74 0 1 1"));

    journal.clear();
    ASSERT_TRUE(Press("preset2"));
    // Preset2 is carve 25, grip 15 and speed 60, which the entry lists with grip first.
    EXPECT_TRUE(Has("ApplyAvatarAppearance 0 0 15 25 60 1 1"));

    // Leaving the menu lets the ski go.
    Enter<StateRaceLiveStarting>();
    // The menu object outlives the change of state, so its pointers can still be read to see that
    // they were let go.
    EXPECT_EQ(menu->mpSkiShown, nullptr);
    EXPECT_EQ(menu->mpModelView, nullptr);
}
