/*
 * Drives the menu's profile list and checks its paging, the choice of the active profile, deletion
 * with its confirmation, and the ways to other pages. A test starts a game with extra profiles,
 * enters the page and presses buttons, then compares the shown entries, the journal of dialog
 * calls and the stored profiles. The first visible entry is kept in the active profile, so it
 * outlives the dialog. Table tests build a separate game for each row, because profiles and start
 * options would otherwise carry over.
 */
#include "game/app/menu/MenuTestSupport.h"
#include "GccStringWarnings.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "game/app/menu/ProfileMenuDialog.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"

using namespace MenuTesting;

namespace MenuOptionsProfilesTestParts
{

// The using declarations make these fixture members public, since a test may not reach protected
// members through a separate ProfilesRun object. Entries() here hides the fixture's function of
// the same name, so reading the journal needs the qualified MenuFixture::Entries().
class MenuOptionsProfiles : public MenuFixture
{
public:
    // A table case runs a game of its own.
    using MenuFixture::ActiveProfile;
    using MenuFixture::ActiveStateName;
    using MenuFixture::menu;
    using MenuFixture::Profiles;
    using MenuFixture::start;

    // The game started with the profiles named after the first one
    // ("Player1", the game's own) added.
    void StartWith(const std::vector<std::string>& more, const std::string& options = "-versionhash 0123")
    {
        UseTexts();
        StartGame(options);
        // Adding a profile does not make it active; "Player1" remains so until a test chooses
        // another.
        for (const std::string& name : more)
            ASSERT_NE(Profiles()->Add(Fm3::String(name.c_str())), nullptr);
    }
    void Enter()
    {
        EnterState(StateMenuOptionsProfiles::ClassType());
        ASSERT_NE(List(), nullptr);
    }

    // Paging and deleting close the dialog and open a new one, so tests ask for the list again
    // instead of keeping the pointer.
    ProfileMenuDialog* List() { return dynamic_cast<ProfileMenuDialog*>(StateDialog()); }
    // The linked dialog of the name that is not closing; null without.
    Fm3::GuiDialog* OpenDialog(const char* name)
    {
        // A dialog may still be on the stack while it closes, and it must not be taken for an open
        // one of the same name.
        for (int i = gui->GetStackQuantity() - 1; i >= 0; --i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && !dialog->IsClosing() && dialog->GetName() == Fm3::String(name))
                return dialog;
        }
        return nullptr;
    }
    // The list's entries: "<label>=<shown text>", a '*' behind a selected
    // one.
    std::vector<std::string> Entries()
    {
        std::vector<std::string> shown;
        Fm3::GuiElement* list = Find(List(), "list", Fm3::GuiContainer::ClassType());
        if (!list)
            return shown;
        Fm3::Array<Fm3::GuiElement*> buttons;
        static_cast<Fm3::GuiContainer*>(list)->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            auto* button = static_cast<Fm3::GuiButton*>(buttons[i]);
            // The label is the profile's name and the text is what the player sees, so "p2=Nick 2"
            // is profile p2 shown by its nickname.
            shown.push_back(std::string(button->GetLabel().GetText()) + "=" +
                            GameHarness::Narrow(button->GetText()) + (button->IsDown() ? "*" : ""));
        }
        return shown;
    }
    bool Disabled(const char* button)
    {
        auto* found = static_cast<Fm3::GuiButton*>(Find(List(), button, Fm3::GuiButton::ClassType()));
        // Gives false for a missing button as well as for an enabled one.
        return found && found->IsDisabled();
    }
    std::string Text(Fm3::GuiDialog* dialog, const char* id)
    {
        auto* text = static_cast<Fm3::GuiText*>(Find(dialog, id, Fm3::GuiText::ClassType()));
        // The marker keeps a missing element apart from one with an empty text.
        return text ? GameHarness::Narrow(text->GetText()) : std::string("<none>");
    }
    std::string ActiveName() { return Profiles()->GetActiveProfileName().GetText(); }
};

// One game of a table's case.
class ProfilesRun : public MenuOptionsProfiles
{
    // Googletest declares the body pure virtual, so an empty one is needed to create the object by
    // hand. Such an object is not run by the framework, which therefore does not call SetUp() or
    // TearDown() on it.
    void TestBody() override {}
};

} // namespace MenuOptionsProfilesTestParts

using namespace MenuOptionsProfilesTestParts;

TEST_F(MenuOptionsProfiles, TheListShowsAPageOfAtMostFourNamesAndThePageButtonsThatCanMove)
{
    struct Case
    {
        int profiles;
        int start;
        std::vector<std::string> entries;
        bool upDisabled;
        bool downDisabled;
    };
    // A page can move down while start + 4 is below the number of profiles: 0 + 4 with five
    // profiles can, 4 + 4 with six cannot. The counts include "Player1".
    const Case cases[] = {
        {1, 0, {"Player1=Player1*"}, true, true},
        {4, 0, {"Player1=Player1*", "p1=p1", "p2=Nick 2", "p3=p3"}, true, true},
        {5, 0, {"Player1=Player1*", "p1=p1", "p2=Nick 2", "p3=p3"}, true, false},
        {6, 4, {"p4=p4", "p5=p5"}, false, true},
        // A stored start past the list begins at the first page.
        {5, 5, {"Player1=Player1*", "p1=p1", "p2=Nick 2", "p3=p3"}, true, false},
        // So does one before it (a file written by hand).
        {5, -3, {"Player1=Player1*", "p1=p1", "p2=Nick 2", "p3=p3"}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.profiles);
        SCOPED_TRACE(c.start);
        ProfilesRun run;
        std::vector<std::string> more;
        // Counting starts at 1 because the game brings the first profile itself; six profiles thus
        // mean p1 to p5.
        for (int i = 1; i < c.profiles; ++i)
        {
            FM_STRING_CONCAT_BEGIN
            more.push_back("p" + std::to_string(i));
            FM_STRING_CONCAT_END
        }
        run.StartWith(more);
        // p2 exists only from three profiles on.
        if (c.profiles > 2)
            ProfileConfig::SetNickname(run.Profiles()->Find(Fm3::String("p2")), u"Nick 2");
        ProfileConfig::SetProfileStart(run.ActiveProfile(), c.start);
        run.Enter();
        EXPECT_EQ(run.Entries(), c.entries);
        EXPECT_EQ(run.Disabled("page_up"), c.upDisabled);
        EXPECT_EQ(run.Disabled("page_down"), c.downDisabled);
        EXPECT_EQ(run.Disabled("delete"), c.profiles == 1);
        EXPECT_EQ(run.Text(run.List(), "active"), "Active player: Player1");
    }
}

TEST_F(MenuOptionsProfiles, PagingMovesByFourStoresThePlaceAndItSurvivesLeavingTheList)
{
    // With "Player1" this makes six profiles, so the pages start at 0 and 4.
    StartWith({"p1", "p2", "p3", "p4", "p5"});
    Enter();
    ClearJournal();
    // Up on the first page cannot move: consumed, nothing shown again.
    ASSERT_TRUE(Press(List(), "page_up"));
    EXPECT_EQ(MenuFixture::Entries("gui "), std::vector<std::string>());

    ASSERT_TRUE(Press(List(), "page_down"));
    GuiFrame();
    // A page change replaces the whole dialog: the old one closes, then a new one opens without a
    // link.
    EXPECT_EQ(MenuFixture::Entries("gui "),
              (std::vector<std::string>{"gui close profilesmenu 0",
                                        "gui dialog profilesmenu modal 0 tag '' link 0"}));
    EXPECT_EQ(ProfileConfig::GetProfileStart(ActiveProfile()), 4);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"p4=p4", "p5=p5"}));
    EXPECT_FALSE(Disabled("page_up"));
    EXPECT_TRUE(Disabled("page_down"));

    ClearJournal();
    // On the last page the press is consumed too, and no dialog is opened or closed.
    ASSERT_TRUE(Press(List(), "page_down"));
    EXPECT_EQ(MenuFixture::Entries("gui "), std::vector<std::string>());

    // Leaving flips the list out; back in, the page is where it was.
    ASSERT_TRUE(Press(List(), "back"));
    EXPECT_EQ(Count("gui close profilesmenu 5"), 1);
    EXPECT_EQ(ActiveStateName(), "StateMenuOptions");
    EXPECT_TRUE(menu->optionsFlag);
    // The new dialog takes its place from the profile, so it opens at entry 4 again.
    menu->SetState(&StateMenuOptionsProfiles::ClassType());
    GuiFrame();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"p4=p4", "p5=p5"}));

    ASSERT_TRUE(Press(List(), "page_up"));
    GuiFrame();
    EXPECT_EQ(ProfileConfig::GetProfileStart(ActiveProfile()), 0);
    EXPECT_EQ(Entries().size(), 4u);
}

TEST_F(MenuOptionsProfiles, APressedProfileBecomesActiveAndIsNamedAsTheActivePlayer)
{
    StartWith({"bob"});
    ProfileConfig::SetNickname(Profiles()->Find(Fm3::String("bob")), u"Bobby");
    // The volume shows that choosing a profile also applies its settings, not just its name.
    ProfileConfig::SetGlobalVolume(Profiles()->Find(Fm3::String("bob")), 0.25f);
    Enter();
    Fm3::GuiElement* list = Find(List(), "list", Fm3::GuiContainer::ClassType());
    ASSERT_NE(list, nullptr);
    Fm3::Array<Fm3::GuiElement*> buttons;
    static_cast<Fm3::GuiContainer*>(list)->CollectElements(Fm3::GuiButton::ClassType(), buttons);
    ASSERT_EQ(buttons.GetQuantity(), 2);
    // Entry 0 is "Player1", so entry 1 is bob. The button sends its command itself, as a click on
    // that entry would.
    buttons[1]->SendCommand(buttons[1]);
    EXPECT_EQ(ActiveName(), "bob");
    EXPECT_FLOAT_EQ(start.system.sound->volume, 0.25f);
    EXPECT_EQ(Text(List(), "active"), "Active player: Bobby");
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsProfiles");
}

TEST_F(MenuOptionsProfiles, DeletingAsksFirstRemovesTheActiveProfileAndIsRefusedForTheLastOne)
{
    StartWith({"bob"});
    // The profile to be deleted is the active one, so the game has to fall back to another
    // afterwards.
    ASSERT_TRUE(start.game->SetActiveProfile(Fm3::String("bob")));
    ProfileConfig::SetNickname(ActiveProfile(), u"Bobby");
    Enter();
    EXPECT_FALSE(Disabled("delete"));
    ClearJournal();
    ASSERT_TRUE(Press(List(), "delete"));
    GuiFrame();
    EXPECT_EQ(MenuFixture::Entries("gui "),
              std::vector<std::string>{"gui dialog profiledelete modal 1 tag '' link 4"});
    Fm3::GuiDialog* confirmation = OpenDialog("profiledelete");
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(Text(confirmation, "title"), "Delete player Bobby");
    EXPECT_EQ(Profiles()->GetCount(), 2);

    // "cancel" only closes the confirmation.
    ClearJournal();
    ASSERT_TRUE(Press(confirmation, "cancel"));
    EXPECT_EQ(MenuFixture::Entries("gui "), std::vector<std::string>{"gui close profiledelete -1"});
    EXPECT_EQ(Profiles()->GetCount(), 2);
    GuiFrame(10.0);

    ASSERT_TRUE(Press(List(), "delete"));
    GuiFrame(10.0);
    confirmation = OpenDialog("profiledelete");
    ASSERT_NE(confirmation, nullptr);
    ClearJournal();
    ASSERT_TRUE(Press(confirmation, "delete"));
    GuiFrame(10.0);
    // The order matters here: the confirmation goes first, then the list is replaced so that it no
    // longer offers bob.
    EXPECT_EQ(MenuFixture::Entries("gui "),
              (std::vector<std::string>{"gui close profiledelete -1", "gui close profilesmenu 0",
                                        "gui dialog profilesmenu modal 0 tag '' link 0"}));
    EXPECT_EQ(Profiles()->GetCount(), 1);
    EXPECT_EQ(Profiles()->Find(Fm3::String("bob")), nullptr);
    EXPECT_EQ(ActiveName(), "Player1");
    EXPECT_EQ(Text(List(), "active"), "Active player: Player1");
    EXPECT_TRUE(Disabled("delete"));

    // The last profile stays, whoever asks to delete it.
    ClearJournal();
    // The button is disabled by now, yet the press still opens the confirmation. The refusal
    // therefore has to come from the deletion itself: the confirmation closes and the profile
    // stays.
    ASSERT_TRUE(Press(List(), "delete"));
    GuiFrame(20.0);
    confirmation = OpenDialog("profiledelete");
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(Press(confirmation, "delete"));
    EXPECT_EQ(Count("gui close profiledelete -1"), 1);
    EXPECT_EQ(Profiles()->GetCount(), 1);
    EXPECT_EQ(ActiveName(), "Player1");
}

TEST_F(MenuOptionsProfiles, EditNeedsANicknameWhereTheEditionAllowsItAndIsHiddenElsewhere)
{
    struct Case
    {
        const char* title;
        const char* changeUserData;
        const char16_t* nickname;
        bool visible;
        bool disabled;
    };
    // Two independent rules meet here: the edition decides whether the button is visible, the
    // nickname whether it is disabled. The last row is hidden but not disabled because it has a
    // nickname.
    const Case cases[] = {
        {"allowed, with nickname", "1", u"Ann", true, false},
        {"allowed, without nickname", "1", u"", true, true},
        {"not allowed", "0", u"Ann", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        ProfilesRun run;
        std::string config = GameHarness::DemoAppConfig();
        const std::string from = "changeuserdata=\"1\"";
        // If the text were not in the configuration, replace() would throw and the test would fail
        // here.
        config.replace(config.find(from), from.size(),
                       std::string("changeuserdata=\"") + c.changeUserData + "\"");
        // Has to happen before StartWith(), which starts the game.
        run.start.fileIO->files["AppConfig.xml"] = config;
        run.StartWith({});
        ProfileConfig::SetNickname(run.ActiveProfile(), c.nickname);
        run.Enter();
        Fm3::GuiElement* edit = Find(run.List(), "edit", Fm3::GuiButton::ClassType());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->IsVisible(), c.visible);
        EXPECT_EQ(static_cast<Fm3::GuiButton*>(edit)->IsDisabled(), c.disabled);
    }
}

TEST_F(MenuOptionsProfiles, TheOnlinePagesNeedAnUpToDateGameAndTheOthersAreReachedAtOnce)
{
    struct Case
    {
        const char* options;
        const char* command;
        const char* target;
        bool optionsFlag;
    };
    // Empty options leave the game without a version hash, and "add" and "edit" then lead to the
    // updater. "player" and "back" work without it.
    const Case cases[] = {
        {"-versionhash 0123", "add", "StateMenuLogin", false},
        {"-versionhash 0123", "edit", "StateMenuEditData", false},
        {"", "add", "StateMenuUpdater", false},
        {"", "edit", "StateMenuUpdater", false},
        {"", "player", "StateMenuOptionsPlayer", false},
        {"", "back", "StateMenuOptions", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + c.options);
        ProfilesRun run;
        run.StartWith({}, c.options);
        // Without a nickname "edit" would be disabled, so each run gets one.
        ProfileConfig::SetNickname(run.ActiveProfile(), u"Ann");
        run.Enter();
        // Cleared after entering, so the flag tells what the command did; only "back" is expected
        // to set it.
        run.menu->optionsFlag = false;
        ASSERT_TRUE(Press(run.List(), c.command));
        EXPECT_EQ(run.ActiveStateName(), c.target);
        EXPECT_EQ(run.menu->optionsFlag, c.optionsFlag);
    }
}
