/*
 * Drives the menu's player options page on a headless game and checks what it shows, what it
 * builds and what it writes to the active profile. A test stores a look in the profile, enters the
 * page, raises commands through its buttons and sliders, then runs frames and reads the page, its
 * preview and the profile back. The preview holds a pending skier until background loading is
 * done, while a separate working skier takes over as long as a hue slider is held. Profile values
 * have to be stored before the page opens, and a pending skier needs at least one frame before it
 * is displayed.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/foundation/math/Maths.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/state/MaterialState.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuOptionsPlayer.h"
#include "game/app/menu/StateMenuTrackSelection.h"
#include "tools/demodata/skier/AvatarStyles.h"

#include <tinyxml.h>

#include <cmath>

namespace OptionsPlayerTesting
{

using MenuTesting::MenuFixture;

// The demo edition's styles: the regular ones and the extra one.
constexpr int SuitStyles = DemoData::AvatarStyles::DressCount + 1;
constexpr int SkiStyles = DemoData::AvatarStyles::SkiCount + 1;

// Background work that is never run.
bool NoWork(Fm3::Object*)
{
    return true;
}

// A failed ASSERT inside one of these helpers returns from the helper alone, not from the test
// that called it, so tests still check what they depend on, such as Page(), themselves.
class MenuOptionsPlayer : public MenuFixture
{
protected:
    // The game on the whole demo edition with its skier loaded, at the main
    // menu.
    void StartWithSkier()
    {
        UseWholeEdition();
        StartGame();
        ASSERT_TRUE(RunMenuLoading()) << start.Log();
    }

    // The active profile's look, before the page opens.
    void StoreLook(int gender, int suit, int ski, float suitHue, float detailHue)
    {
        // Writes past the page, with no clamping here. The style test relies on that: it stores -2
        // as the suit and still reads -2 back after the page has opened.
        Profile* profile = ActiveProfile();
        ProfileConfig::SetGender(profile, gender);
        ProfileConfig::SetSuitStyle(profile, suit);
        ProfileConfig::SetSkiStyle(profile, ski);
        ProfileConfig::SetSuitHue(profile, suitHue);
        ProfileConfig::SetDetailHue(profile, detailHue);
    }

    // The cast gives null while another state is active. Preview() dereferences that result, so it
    // may be called only between entering and leaving the page.
    StateMenuOptionsPlayer* Page() const { return dynamic_cast<StateMenuOptionsPlayer*>(ActiveState()); }
    const MenuSkierPreview& Preview() const { return Page()->GetPreview(); }

    // Frames of the menu; each first waits for the background loading, so
    // that a pending skier shows in the frame.
    void Frames(int count, double frameTime = 0.02)
    {
        for (int i = 0; i < count; ++i)
        {
            // Without a task manager there is nothing to wait for and the frame simply runs.
            if (Fm3::TaskManager* tasks = start.system.GetTaskManager())
                tasks->WaitUntilIdle();
            // The frame time goes to the menu alone; GuiFrame() runs with its own default. Sums of
            // animation time in the tests therefore count the values passed here.
            menu->Update(frameTime);
            GuiFrame();
        }
    }

    // The button held down (or let go) as it raises its command.
    void Hold(const char* name, bool down)
    {
        // One command serves both press and release, and the button's selected flag tells them
        // apart. It has to be set before the command is sent: "turn_right" gives direction 1 when
        // down and 0 when let go.
        auto* button = dynamic_cast<Fm3::GuiButton*>(StateElement(name));
        ASSERT_NE(button, nullptr) << name;
        button->SetSelected(down);
        gui->SendCommand(button);
    }
    // The slider's handle dragged to the value (held), or let go there.
    void Slide(const char* name, float value, bool held)
    {
        // The held flag and the value must both be in place before the command goes out, because
        // the page reads them while handling it. Values are fractions of a full turn of hue: 0.5
        // becomes pi, 0.25 becomes half of pi.
        auto* slider = dynamic_cast<Fm3::GuiSlider*>(StateElement(name));
        ASSERT_NE(slider, nullptr) << name;
        slider->SetSelected(held);
        slider->SetValue(value, false);
        gui->SendCommand(slider);
    }

    // The dress of the skier node; null without one.
    static Fm3::Geometry* Dress(Fm3::Node* skier)
    {
        if (!skier)
            return nullptr;
        // The shape is found by the skier's own name, so a node called "male" is searched for
        // "male_dressShape".
        const std::string name = std::string(skier->GetName().GetText()) + "_dressShape";
        return dynamic_cast<Fm3::Geometry*>(skier->FindObjectNamed(Fm3::String(name.c_str())));
    }
    // The colour of the dress as its material sets it; black without one.
    static Fm3::ColorRGBA DressColour(Fm3::Node* skier)
    {
        // A missing dress or material gives the same default colour on each call, so a before and
        // after comparison fails in that case instead of passing by chance.
        Fm3::Geometry* geometry = Dress(skier);
        if (!geometry)
            return {};
        Fm3::Pointer<Fm3::GlobalState> state = geometry->GetGlobalState(Fm3::GlobalState::Material);
        auto* material = dynamic_cast<Fm3::MaterialState*>(state.Get());
        return material ? material->diffuse : Fm3::ColorRGBA();
    }
};

// A row follows one style pair through three stages: as stored in the profile, as shown on entry,
// and as shown and stored after the command.
struct StyleCase
{
    const char* name;
    int storedSuit;
    int storedSki;
    const char* command;
    int shownSuit;
    int shownSki;
    int suit;
    int ski;
};

// Checks both ends of the style lists, and that a step on one style leaves the other as it was
// shown.
TEST_F(MenuOptionsPlayer, StylesBeyondTheListsStartOnTheLastAndTheArrowsWrapAround)
{
    StartWithSkier();
    // The rows below are written in terms of these counts, so a different number of styles in the
    // game has to stop the test here.
    ASSERT_EQ(start.game->GetSuitStyleCount(), SuitStyles);
    ASSERT_EQ(start.game->GetSkiStyleCount(), SkiStyles);
    // An index outside the list shows as the last style on either side. A stored suit of -2
    // therefore appears as SuitStyles - 1, and "suit_more" wraps from there to 0 rather than
    // stepping to -1.
    const StyleCase cases[] = {
        {"suit beyond the list, more", SuitStyles + 4, 1, "suit_more", SuitStyles - 1, 1, 0, 1},
        {"suit below 0", -2, 0, "suit_more", SuitStyles - 1, 0, 0, 0},
        {"suit less on 0", 0, 0, "suit_less", 0, 0, SuitStyles - 1, 0},
        {"suit more inside", 0, 2, "suit_more", 0, 2, 1, 2},
        {"ski beyond the list, more", 1, SkiStyles, "ski_more", 1, SkiStyles - 1, 1, 0},
        {"ski less on 0", 2, 0, "ski_less", 2, 0, 2, SkiStyles - 1},
        {"ski less inside", 2, 2, "ski_less", 2, 2, 2, 1},
    };
    for (const StyleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoreLook(1, c.storedSuit, c.storedSki, 1.0f, 2.0f);
        ShowState(StateMenuOptionsPlayer::ClassType());
        ASSERT_NE(Page(), nullptr);
        EXPECT_EQ(Page()->GetLook().suitStyle, c.shownSuit);
        EXPECT_EQ(Page()->GetLook().skiStyle, c.shownSki);
        // Entering alone stores nothing.
        EXPECT_EQ(ProfileConfig::GetSuitStyle(ActiveProfile()), c.storedSuit);
        ASSERT_TRUE(Command(c.command));
        EXPECT_EQ(Page()->GetLook().suitStyle, c.suit);
        EXPECT_EQ(Page()->GetLook().skiStyle, c.ski);
        EXPECT_EQ(ProfileConfig::GetSuitStyle(ActiveProfile()), c.suit);
        EXPECT_EQ(ProfileConfig::GetSkiStyle(ActiveProfile()), c.ski);
        // The new skier of the style waits for its textures, the working
        // skier is made anew beside it.
        EXPECT_NE(Preview().GetPending(), nullptr);
        EXPECT_NE(Page()->GetWorkingNode(), nullptr);
        // Leaving the page makes the next row enter it anew and read the look that StoreLook()
        // writes for it.
        ShowState(StateMenuMain::ClassType());
    }
}

// Follows one skier through its whole life on the page: pending, displayed, animated and released
// on leaving.
TEST_F(MenuOptionsPlayer, TheFirstSkierShowsOnceLoadedPosedInItsMenuAnimationAndLogsTheLook)
{
    StartWithSkier();
    StoreLook(0, 2, 1, 1.5f, 3.0f);
    Profile* profile = ActiveProfile();
    // Three different values expose a mix-up in order. The log lists carve, grip, speed as 60, 30,
    // 10, while the look's array holds grip, carve, speed as 30, 60, 10.
    ProfileConfig::SetSkiCarve(profile, 60);
    ProfileConfig::SetSkiGrip(profile, 30);
    ProfileConfig::SetSkiSpeed(profile, 10);
    // The journal is emptied so that the counts below cover the opening of this page and nothing
    // earlier.
    ClearJournal();
    ShowState(StateMenuOptionsPlayer::ClassType());
    ASSERT_NE(Page(), nullptr);
    EXPECT_TRUE(start.Logged("StateMenuOptionsPlayer: styleSuit=2 styleSki=1 hueSuit=1.500000 "
                             "hueDetail=3.000000 ag=60 gr=30 gl=10"));
    EXPECT_EQ(Count("gui dialog optionsplayer modal 0 tag '' link 4"), 1);
    EXPECT_EQ(Count("gui hud ad_optionsplayer 0 1 1 0.02"), 1);
    EXPECT_NE(Find(StateDialog(), "male", Fm3::GuiButton::ClassType()), nullptr);
    EXPECT_TRUE(static_cast<Fm3::GuiButton*>(StateElement("male"))->IsDown());
    EXPECT_FALSE(static_cast<Fm3::GuiButton*>(StateElement("female"))->IsDown());
    // The profile keeps hues as angles and the sliders as fractions of a turn: 1.5 / (2 pi) is
    // about 0.239 and 3.0 / (2 pi) about 0.477.
    EXPECT_NEAR(static_cast<Fm3::GuiSlider*>(StateElement("suit"))->GetValue(), 1.5f / Fm3::Math::TWO_PI, 1e-6f);
    EXPECT_NEAR(static_cast<Fm3::GuiSlider*>(StateElement("detail"))->GetValue(), 3.0f / Fm3::Math::TWO_PI,
                1e-6f);
    const MenuSkierPreview::Look& look = Page()->GetLook();
    EXPECT_EQ(look.ski[0], 30);
    EXPECT_EQ(look.ski[1], 60);
    EXPECT_EQ(look.ski[2], 10);

    Fm3::GuiModel* model = Page()->GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Preview().GetDisplayed(), nullptr);
    Fm3::Node* pending = Preview().GetPending();
    ASSERT_NE(pending, nullptr);
    EXPECT_STREQ(pending->GetName().GetText(), "male");
    // While background work remains (here on a task manager that runs
    // nothing) the skier waits.
    ASSERT_EQ(start.system.GetTaskManager(), nullptr);
    auto* tasks = new Fm3::TaskManager;
    start.system.AdoptTaskManager(tasks);
    const int work = tasks->AddTask(&NoWork, Fm3::Pointer<Fm3::Object>(new Fm3::Node), 0);
    // The menu is updated directly because Frames() would first wait for the very task that is
    // meant to stay unfinished.
    menu->Update(0.02);
    menu->Update(0.02);
    EXPECT_EQ(Preview().GetDisplayed(), nullptr);
    EXPECT_EQ(Preview().GetPending(), pending);
    // The task has to go before Frames(), which waits until the task manager is idle.
    ASSERT_TRUE(tasks->Remove(work));
    Frames(1);
    // The displayed node is the same object that was pending; it changes its role and is not built
    // a second time.
    EXPECT_EQ(Preview().GetDisplayed(), pending);
    EXPECT_EQ(Preview().GetPending(), nullptr);
    // The model element looks at the lit root through the skier's camera.
    EXPECT_EQ(model->GetModel(), Preview().GetRoot());
    ASSERT_NE(model->GetCamera(), nullptr);
    EXPECT_STREQ(model->GetCamera()->GetName().GetText(), "cam_guiShape1");
    // The demo skier's "menu" animation, advanced by the frames.
    EXPECT_GT(Preview().GetAnimationDuration(), 0.0f);
    Frames(3, 0.1);
    // The frame of 0.02 that brought the skier up counts, and so do the three of 0.1, which makes
    // 0.32. The two updates spent waiting do not. The remainder covers an animation shorter than
    // that, and the check for a positive duration above keeps it meaningful.
    EXPECT_NEAR(Preview().GetAnimationTime(), std::fmod(0.3f + 0.02f, Preview().GetAnimationDuration()), 1e-4f);

    // Leaving culls the view's scene and lets the skiers go.
    Fm3::Pointer<Fm3::Node> root(Preview().GetRoot());
    Fm3::Pointer<Fm3::Node> shown(Preview().GetDisplayed());
    ASSERT_NE(shown, nullptr);
    const int references = shown->GetReferences();
    ShowState(StateMenuMain::ClassType());
    EXPECT_TRUE(root->forceCull);
    EXPECT_LT(shown->GetReferences(), references);
    EXPECT_EQ(Count("gui close ad_optionsplayer -1"), 1);
    EXPECT_EQ(Count("gui close optionsplayer -1"), 1);
}

// Covers the split between trying a hue and keeping it: dragging changes the working skier and the
// look, letting go writes the profile and starts a new complete skier.
TEST_F(MenuOptionsPlayer, AHeldHueSliderRecoloursTheWorkingSkierAtOnceAndStoresOnlyOnRelease)
{
    StartWithSkier();
    StoreLook(1, 0, 0, 1.0f, 2.0f);
    ShowState(StateMenuOptionsPlayer::ClassType());
    Frames(1);
    Fm3::Node* full = Preview().GetDisplayed();
    ASSERT_NE(full, nullptr);
    Fm3::Node* working = Page()->GetWorkingNode();
    ASSERT_NE(working, nullptr);
    const Fm3::ColorRGBA before = DressColour(working);
    // Its dress keeps the colour-blend layers (not one baked picture).
    ASSERT_NE(Dress(working), nullptr);
    ASSERT_NE(Dress(working)->GetActiveEffect(), nullptr);
    EXPECT_GT(Dress(working)->GetActiveEffect()->GetTextureCount(), 1);

    Slide("suit", 0.5f, true);
    // The working skier shows the new hue in the same command.
    EXPECT_EQ(Preview().GetDisplayed(), working);
    const Fm3::ColorRGBA during = DressColour(working);
    // One differing channel is enough, since a change of hue need not move all three.
    EXPECT_FALSE(during.r == before.r && during.g == before.g && during.b == before.b);
    EXPECT_NEAR(Page()->GetLook().suitHue, Fm3::Math::PI, 1e-3f);
    EXPECT_EQ(ProfileConfig::GetSuitHue(ActiveProfile()), 1.0f);
    // Dragging must not start a rebuild, otherwise each small movement would load another complete
    // skier.
    EXPECT_EQ(Preview().GetPending(), nullptr);
    Slide("detail", 0.25f, true);
    EXPECT_EQ(Preview().GetDisplayed(), working);
    EXPECT_EQ(ProfileConfig::GetDetailHue(ActiveProfile()), 2.0f);

    // Let go: stored, and the complete skier is built anew.
    Slide("detail", 0.25f, false);
    // 0.25 of a turn is half of pi, about 1.571. The suit slider has not been let go yet, so its
    // stored hue is still 1.0 although the look already shows pi.
    EXPECT_NEAR(ProfileConfig::GetDetailHue(ActiveProfile()), 0.5f * Fm3::Math::PI, 1e-3f);
    EXPECT_EQ(ProfileConfig::GetSuitHue(ActiveProfile()), 1.0f);
    Fm3::Node* rebuilt = Preview().GetPending();
    ASSERT_NE(rebuilt, nullptr);
    Slide("suit", 0.5f, false);
    EXPECT_NEAR(ProfileConfig::GetSuitHue(ActiveProfile()), Fm3::Math::PI, 1e-3f);
    // The second release replaces the skier that was still pending, and the next frame shows the
    // newer one.
    EXPECT_NE(Preview().GetPending(), rebuilt);
    Fm3::Node* newest = Preview().GetPending();
    Frames(1);
    EXPECT_EQ(Preview().GetDisplayed(), newest);
}

TEST_F(MenuOptionsPlayer, APageLeftWhileAHueSliderIsHeldStoresNothing)
{
    StartWithSkier();
    StoreLook(1, 0, 0, 1.0f, 2.0f);
    ShowState(StateMenuOptionsPlayer::ClassType());
    Frames(1);
    Slide("suit", 0.75f, true);
    Slide("detail", 0.75f, true);
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuOptions");
    EXPECT_EQ(ProfileConfig::GetSuitHue(ActiveProfile()), 1.0f);
    EXPECT_EQ(ProfileConfig::GetDetailHue(ActiveProfile()), 2.0f);
}

// Follows one rotation across three nodes: the first skier, its replacement and the working skier.
TEST_F(MenuOptionsPlayer, TheSkierKeepsItsAngleWhenRebuiltAndStandsStillWhileTheWorkingSkierShows)
{
    StartWithSkier();
    StoreLook(1, 0, 0, 1.0f, 2.0f);
    ShowState(StateMenuOptionsPlayer::ClassType());
    Frames(1);
    Fm3::Node* first = Preview().GetDisplayed();
    ASSERT_NE(first, nullptr);
    Hold("turn_right", true);
    EXPECT_EQ(Preview().GetTurnDirection(), 1);
    // Holding the button only sets a direction; the frames do the turning.
    Frames(5, 0.05);
    Hold("turn_right", false);
    EXPECT_EQ(Preview().GetTurnDirection(), 0);
    const Fm3::Matrix3f angle = first->local.GetRotate();
    // If the skier had not turned at all, the later comparisons with this angle would prove
    // nothing.
    EXPECT_FALSE(angle == Fm3::Matrix3f::IDENTITY);
    Frames(2, 0.05);
    EXPECT_TRUE(first->local.GetRotate() == angle);

    // The stored gender is already 1, yet pressing the button builds a new skier. That makes it a
    // simple way to replace the node without changing the look.
    ASSERT_TRUE(Command("female"));
    EXPECT_EQ(ProfileConfig::GetGender(ActiveProfile()), 1);
    Frames(1);
    Fm3::Node* second = Preview().GetDisplayed();
    ASSERT_NE(second, first);
    EXPECT_STREQ(second->GetName().GetText(), "female");
    // Exact equality is intended: the new node takes over the rotation as it is.
    EXPECT_TRUE(second->local.GetRotate() == angle);

    // While a hue slider is held the working skier shows: it takes the
    // angle, the turn buttons do nothing and it does not turn.
    Slide("suit", 0.3f, true);
    Fm3::Node* working = Page()->GetWorkingNode();
    ASSERT_EQ(Preview().GetDisplayed(), working);
    EXPECT_TRUE(working->local.GetRotate() == angle);
    // Each button is let go again before the next one is tried, so neither press carries over.
    for (const char* turn : {"turn_left", "turn_right"})
    {
        SCOPED_TRACE(turn);
        Hold(turn, true);
        EXPECT_EQ(Preview().GetTurnDirection(), 0);
        Frames(2, 0.05);
        EXPECT_TRUE(working->local.GetRotate() == angle);
        Hold(turn, false);
    }
    // Released, the rebuilt skier turns again.
    Slide("suit", 0.3f, false);
    Frames(1);
    ASSERT_NE(Preview().GetDisplayed(), working);
    Hold("turn_left", true);
    EXPECT_EQ(Preview().GetTurnDirection(), -1);
    Frames(1, 0.05);
    EXPECT_FALSE(Preview().GetDisplayed()->local.GetRotate() == angle);
}

TEST_F(MenuOptionsPlayer, WithoutAModelElementThePageStillEditsAndStoresEveryValue)
{
    StartWithSkier();
    // The page's layout without its model element.
    TiXmlElement* page = gui->FindXmlElement(Fm3::String("optionsplayer"), Fm3::String("dialog"));
    ASSERT_NE(page, nullptr);
    // A depth-first walk with its own stack, because the model element may sit at any depth of the
    // dialog.
    std::vector<TiXmlElement*> open = {page};
    bool removed = false;
    while (!open.empty() && !removed)
    {
        TiXmlElement* parent = open.back();
        open.pop_back();
        for (TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        {
            if (std::string(e->Value()) == "model")
            {
                removed = parent->RemoveChild(e);
                // TinyXML deletes a removed child, so the loop must not step on from it. The outer
                // loop then ends through the flag.
                break;
            }
            open.push_back(e);
        }
    }
    ASSERT_TRUE(removed);

    StoreLook(1, 0, 0, 1.0f, 2.0f);
    ShowState(StateMenuOptionsPlayer::ClassType());
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->GetModel(), nullptr);
    ASSERT_TRUE(Command("male"));
    ASSERT_TRUE(Command("suit_more"));
    ASSERT_TRUE(Command("ski_less"));
    Slide("suit", 0.5f, true);
    Slide("suit", 0.5f, false);
    Slide("detail", 0.25f, true);
    Slide("detail", 0.25f, false);
    Hold("turn_left", true);
    Frames(2);
    Hold("turn_left", false);
    // Starting from gender 1 and styles 0 and 0, the commands give gender 0, suit 1 and the last
    // ski style, since "ski_less" wraps below 0.
    Profile* profile = ActiveProfile();
    EXPECT_EQ(ProfileConfig::GetGender(profile), 0);
    EXPECT_EQ(ProfileConfig::GetSuitStyle(profile), 1);
    EXPECT_EQ(ProfileConfig::GetSkiStyle(profile), SkiStyles - 1);
    EXPECT_NEAR(ProfileConfig::GetSuitHue(profile), Fm3::Math::PI, 1e-3f);
    EXPECT_NEAR(ProfileConfig::GetDetailHue(profile), 0.5f * Fm3::Math::PI, 1e-3f);
    // No skier is built for a view that is not there.
    EXPECT_EQ(Preview().GetRoot(), nullptr);
    EXPECT_EQ(Preview().GetPending(), nullptr);
    EXPECT_EQ(Page()->GetWorkingNode(), nullptr);
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuOptions");
}

struct RoadCase
{
    const char* name;
    const Fm3::Rtti* from;
    const char* command;
    const char* to;
    bool optionsFlag;
};

// The page remembers where it was entered from, and "back" depends on that.
TEST_F(MenuOptionsPlayer, BackReturnsWhereThePageWasEnteredFromAndTheAccountButtonsLeadOn)
{
    // With this option the online pages open directly. Without it "edit" ends at the updater, as
    // the next test shows.
    StartGame("-versionhash 0123");
    ActivateMenu();
    const RoadCase cases[] = {
        {"back from the options", &StateMenuOptions::ClassType(), "back", "StateMenuOptions", true},
        {"back from the track selection", &StateMenuTrackSelection::ClassType(), "back", "StateMenuTrackSelection",
         false},
        {"register", &StateMenuOptions::ClassType(), "register", "StateMenuRegistration", false},
        {"edit", &StateMenuOptions::ClassType(), "edit", "StateMenuEditData", false},
    };
    for (const RoadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShowState(*c.from);
        // Cleared just before the page opens, so a flag that is set at the end comes from the page
        // or its command. Going back to the options is the one row that expects it.
        menu->optionsFlag = false;
        ShowState(StateMenuOptionsPlayer::ClassType());
        ASSERT_NE(Page(), nullptr);
        // Types are compared by the address of their Rtti object.
        EXPECT_EQ(Page()->IsEnteredFromTrackSelection(), c.from == &StateMenuTrackSelection::ClassType());
        // The demo edition lets the player change the account data.
        ASSERT_NE(StateElement("edit"), nullptr);
        EXPECT_TRUE(StateElement("edit")->IsVisible());
        ASSERT_TRUE(Command(c.command));
        EXPECT_EQ(ActiveStateName(), c.to);
        EXPECT_EQ(menu->optionsFlag, c.optionsFlag);
        ShowState(StateMenuMain::ClassType());
    }
}

TEST_F(MenuOptionsPlayer, EditNeedsAnUpToDateGame)
{
    // Started without a version hash, unlike the test above.
    StartGame();
    EnterState(StateMenuOptionsPlayer::ClassType());
    ASSERT_TRUE(Command("edit"));
    EXPECT_EQ(ActiveStateName(), "StateMenuUpdater");
}

TEST_F(MenuOptionsPlayer, TheEditButtonIsHiddenWhereTheEditionKeepsTheUserData)
{
    std::string config = GameHarness::DemoAppConfig();
    const std::string from = "changeuserdata=\"1\"";
    // Without a match the replacement below would be given an invalid position, so the text has to
    // be found first.
    ASSERT_NE(config.find(from), std::string::npos);
    config.replace(config.find(from), from.size(), "changeuserdata=\"0\"");
    // The changed configuration must be in place before the game starts and reads it.
    start.fileIO->files["AppConfig.xml"] = config;
    StartGame();
    EnterState(StateMenuOptionsPlayer::ClassType());
    // The button still exists in the dialog; it is merely not visible.
    ASSERT_NE(StateElement("edit"), nullptr);
    EXPECT_FALSE(StateElement("edit")->IsVisible());
}

} // namespace OptionsPlayerTesting
