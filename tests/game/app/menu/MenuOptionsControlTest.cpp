/*
 * Drives the options page on which the player binds keys, by pressing its buttons and setting
 * which keys the test system reports as held. A press on a binding button opens a key box; the
 * next update that finds a key held closes it and writes the binding to the state, the profile and
 * the label. Those three places are compared together after each change. Re-entering the state
 * makes the page read the profile again, which is how the cases within a test get a fresh start.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuOptionsControl.h"

using namespace MenuTesting;

namespace MenuOptionsControlTestParts
{

// The binding buttons in binding order.
const char* const BindingButtons[StateMenuOptionsControl::BindingCount] = {
    "key_left",  "key_right",  "key_accel",     "key_break",    "key_jump",
    "key_carve", "key_camera", "key_nexttrack", "key_prevtrack"};

using KeyGetter = int (*)(Profile*);
// Index i means the same binding in the buttons, in these getters, in the state's key codes and in
// the lists of expected codes. A change of order in one of them has to be made in all.
const KeyGetter ProfileKeys[StateMenuOptionsControl::BindingCount] = {
    &ProfileConfig::GetKeyLeft,   &ProfileConfig::GetKeyRight, &ProfileConfig::GetKeyAccel,
    &ProfileConfig::GetKeyBreak,  &ProfileConfig::GetKeyJump,  &ProfileConfig::GetKeyCarve,
    &ProfileConfig::GetKeyCamera, &ProfileConfig::GetKeyNext,  &ProfileConfig::GetKeyPrev};

// The test system's scan codes of the keys the defaults name: the arrows
// (engine key ids 14, 12, 13, 15), space (37) and right control (23); the
// letters C, N, P and V.
constexpr int Left = 203, Right = 205, Up = 200, Down = 208, Space = 57, RightControl = 157;
constexpr int LetterC = 46, LetterN = 49, LetterP = 25, LetterV = 47;
constexpr int Escape = 1;

class MenuOptionsControl : public MenuFixture
{
protected:
    void SetUp() override
    {
        GameHarness::GameSystem& system = start.system;
        // The translation from key ids and letters to scan codes is filled in before StartGame, so
        // that it is there when the profile's default keys are worked out.
        system.scanCodes = {{14, Left}, {12, Right}, {13, Up}, {15, Down}, {37, Space}, {23, RightControl}};
        system.charScanCodes = {{u'C', LetterC}, {u'N', LetterN}, {u'P', LetterP}, {u'V', LetterV}};
        // Names the labels can be told apart by: letters show as
        // themselves, Escape as its text, anything else as "#<code>".
        system.keyIds = {{Escape, 16}, {LetterC, 56}, {LetterN, 56}, {LetterP, 56}, {LetterV, 56}, {30, 56}};
        // Scan code 30 shows as the letter A and belongs to none of the defaults, which is why the
        // tests use it as a free key.
        system.keyChars = {{LetterC, u'C'}, {LetterN, u'N'}, {LetterP, u'P'}, {LetterV, u'V'}, {30, u'A'}};
        StartGame();
        EnterState(StateMenuOptionsControl::ClassType());
        // The pointer is kept for the whole test, and the tests go on using it after they set the
        // same state again.
        state = dynamic_cast<StateMenuOptionsControl*>(ActiveState());
        ASSERT_NE(state, nullptr);
        ASSERT_NE(StateDialog(), nullptr);
    }

    // The label the binding button shows.
    std::string Label(const char* button)
    {
        // The search is given the text type, on which the static cast relies. A missing label
        // yields a marker that matches no key name, so the comparison fails without touching a
        // null pointer.
        auto* text = static_cast<Fm3::GuiText*>(Find(StateDialog(), button, Fm3::GuiText::ClassType()));
        return text ? GameHarness::Narrow(text->GetText()) : std::string("<none>");
    }
    // What the message box says; its "okay" closes it.
    std::string BoxMessage()
    {
        // A frame first, so that a box just asked for is open. The text is copied before the
        // button is pressed, because the box and its widgets go away with it; the long frame
        // afterwards lets the closing finish.
        GuiFrame();
        Fm3::GuiDialog* box = OpenDialog("messagebox");
        auto* text = box ? static_cast<Fm3::GuiText*>(Find(box, "message", Fm3::GuiText::ClassType())) : nullptr;
        const std::string said = text ? GameHarness::Narrow(text->GetText()) : std::string("<no box>");
        if (box)
        {
            EXPECT_TRUE(Press(box, "okay"));
            GuiFrame(10.0);
            EXPECT_EQ(OpenDialog("messagebox"), nullptr);
            EXPECT_EQ(ActiveStateName(), "StateMenuOptionsControl");
            EXPECT_NE(StateDialog(), nullptr);
        }
        return said;
    }
    // Expected labels come from the system's own naming, so a list of codes is enough to check the
    // labels as well. The first test pins two of them to literal text.
    std::string KeyName(int code) { return GameHarness::Narrow(start.system.GetKeyName(code)); }

    // Every binding's code in the state and the profile, and its label.
    void ExpectBindings(const std::vector<int>& codes)
    {
        // The list must have an entry for each binding, in binding order. The trace tells which
        // button failed.
        for (int i = 0; i < StateMenuOptionsControl::BindingCount; ++i)
        {
            SCOPED_TRACE(BindingButtons[i]);
            EXPECT_EQ(state->GetKeyCode(i), codes[i]);
            EXPECT_EQ(ProfileKeys[i](ActiveProfile()), codes[i]);
            EXPECT_EQ(Label(BindingButtons[i]), KeyName(codes[i]));
        }
    }

    StateMenuOptionsControl* state = nullptr;
};

// The last entry is P, the key a fresh profile has for the previous track. A reset gives V
// instead, so tests that reset have to allow for the difference.
const std::vector<int> Defaults = {Left, Right, Up, Down, Space, RightControl, LetterC, LetterN, LetterP};

} // namespace MenuOptionsControlTestParts

using namespace MenuOptionsControlTestParts;

TEST_F(MenuOptionsControl, TheBindingsShowTheProfilesKeysByName)
{
    ExpectBindings(Defaults);
    EXPECT_EQ(Label("key_camera"), "C");
    // Code 203 has no entry among the key ids set up above, so it appears as its number.
    EXPECT_EQ(Label("key_left"), "#203");
}

TEST_F(MenuOptionsControl, TheKeyFoundHeldFirstBecomesTheBindingEscapeKeepsTheOldOne)
{
    struct Case
    {
        const char* title;
        int devices;
        // Pairs of device and key within that device.
        std::set<std::pair<int, int>> held;
        // The value -2 marks a case in which no key is found at all, so the box stays open; with
        // -1 the box closes but the binding is unchanged.
        int expected; // -1: the binding stays
    };
    // Keys are looked at device by device, in rising order, and the first one held decides.
    // Escape, code 1, therefore wins over 30, and key 255 of device 0 over key 0 of device 1. The
    // result is device times 256 plus key, so the mouse's button 0 gives 1 * 256 + 0 = 256.
    const Case cases[] = {
        {"a key of the keyboard", 1, {{0, 30}}, 30},
        {"the lowest scan code of those held", 1, {{0, 40}, {0, 30}}, 30},
        {"escape keeps the old key", 1, {{0, Escape}}, -1},
        {"escape found before another key", 1, {{0, Escape}, {0, 30}}, -1},
        {"the mouse's button", 2, {{1, 0}}, 256 + 0},
        {"every key of device 0 before the second device", 2, {{1, 0}, {0, 255}}, 255},
        {"a key of a device past the count is not looked at", 1, {{1, 3}}, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        start.system.inputDevices = c.devices;
        start.system.keysDown.clear();
        // Entering the page again gives each case a newly built dialog and the bindings now in the
        // profile.
        menu->SetState(&StateMenuOptionsControl::ClassType());
        GuiFrame();
        ClearJournal();
        ASSERT_TRUE(Press(StateDialog(), "key_carve"));
        EXPECT_EQ(Entries("gui "),
                  (std::vector<std::string>{"gui alias monolog_message message_hitkey_escape",
                                            "gui dialog monolog modal 1 tag '' link 4"}));
        Fm3::GuiElement* box = state->GetKeyBox();
        ASSERT_NE(box, nullptr);
        GuiFrame();

        // Nothing held: the box waits.
        menu->Update(0.1);
        EXPECT_EQ(state->GetKeyBox(), box);

        start.system.keysDown = c.held;
        menu->Update(0.1);
        std::vector<int> expected = Defaults;
        if (c.expected == -2)
        {
            EXPECT_EQ(state->GetKeyBox(), box);
            ExpectBindings(expected);
            continue;
        }
        EXPECT_EQ(state->GetKeyBox(), nullptr);
        EXPECT_EQ(Count("gui close monolog -1"), 1);
        // Index 5 is key_carve, the button pressed in each case.
        if (c.expected >= 0)
            expected[5] = c.expected;
        ExpectBindings(expected);

        // The box is gone: a key held later changes nothing.
        start.system.keysDown = {{0, 77}};
        menu->Update(0.1);
        ExpectBindings(expected);
        // Puts the default back in the profile, so that the next case starts from the same nine
        // bindings when it enters the page.
        ProfileConfig::SetKeyCarve(ActiveProfile(), RightControl);
    }
}

// A key that already serves other actions serves them and the new one; a
// box names the others, so that the player is not left to find out in a
// race. A key of its own, or the binding's old key again, shows no box.
TEST_F(MenuOptionsControl, AKeyThatServesOtherActionsServesThemTooAndABoxNamesThem)
{
    // The message is compared in its final wording, which needs the edition's texts to be loaded.
    LoadEditionTexts();
    struct Case
    {
        const char* title;
        const char* button;
        int index;
        int key;
        const char* message; // nullptr: no box
    };
    const Case cases[] = {
        {"the jump's key for steering left", "key_left", 0, Space, "This key also serves:<br/>Jump"},
        {"the camera's key for the previous track", "key_prevtrack", 8, LetterC,
         "This key also serves:<br/>Change camera"},
        {"a key no action has", "key_left", 0, 30, nullptr},
        {"the binding's own key again", "key_jump", 4, Space, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        menu->SetState(&StateMenuOptionsControl::ClassType());
        GuiFrame();
        ASSERT_TRUE(Press(StateDialog(), c.button));
        GuiFrame();
        ClearJournal();
        start.system.keysDown = {{0, c.key}};
        menu->Update(0.1);
        // Released before the next update, so the key is not still held when the shared-key box
        // opens.
        start.system.keysDown.clear();
        // The box opens at the next update, once the key box has gone.
        GuiFrame();
        menu->Update(0.1);
        std::vector<int> expected = Defaults;
        // Only the chosen binding changes. For the first case, left becomes 57 while jump keeps
        // 57, so both actions answer to the same key.
        expected[c.index] = c.key;
        ExpectBindings(expected);
        if (!c.message)
            EXPECT_EQ(Entries("gui dialog"), std::vector<std::string>());
        else
        {
            // The order matters: the key box is closed first, then the message text is assigned,
            // and only then does the message box open.
            EXPECT_EQ(Entries("gui "),
                      (std::vector<std::string>{"gui close monolog -1",
                                                "gui alias messagebox_message optionscontrol_shared_message",
                                                "gui dialog messagebox modal 1 tag '' link 4"}));
            EXPECT_EQ(BoxMessage(), c.message);
        }
        ProfileConfig::ResetKeys(ActiveProfile());
        // Resetting the keys gives V for the previous track, while the expected defaults end with
        // P, so that one is set back by hand.
        ProfileConfig::SetKeyPrev(ActiveProfile(), LetterP);
    }
    // Two actions named at once.
    menu->SetState(&StateMenuOptionsControl::ClassType());
    // Space already serves the jump. Giving it to the camera too and entering the page again makes
    // two other actions to name when steering left takes it; they appear in binding order, jump at
    // 4 before camera at 6.
    ProfileConfig::SetKeyCamera(ActiveProfile(), Space);
    menu->SetState(&StateMenuOptionsControl::ClassType());
    GuiFrame();
    ASSERT_TRUE(Press(StateDialog(), "key_left"));
    start.system.keysDown = {{0, Space}};
    menu->Update(0.1);
    start.system.keysDown.clear();
    GuiFrame();
    menu->Update(0.1);
    EXPECT_EQ(BoxMessage(), "This key also serves:<br/>Jump<br/>Change camera");
}

TEST_F(MenuOptionsControl, ResetRestoresTheDefaultsWithVForThePreviousTrackAndRelabelsEveryBinding)
{
    Profile* profile = ActiveProfile();
    // Nine different codes, so a setter, getter or label wired to the wrong binding shows up as a
    // wrong number.
    const std::vector<int> own = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    using KeySetter = bool (*)(Profile*, int);
    const KeySetter setters[] = {
        &ProfileConfig::SetKeyLeft,   &ProfileConfig::SetKeyRight, &ProfileConfig::SetKeyAccel,
        &ProfileConfig::SetKeyBreak,  &ProfileConfig::SetKeyJump,  &ProfileConfig::SetKeyCarve,
        &ProfileConfig::SetKeyCamera, &ProfileConfig::SetKeyNext,  &ProfileConfig::SetKeyPrev};
    for (int i = 0; i < StateMenuOptionsControl::BindingCount; ++i)
        setters[i](profile, own[i]);
    // Entered again: the page reads the profile.
    menu->SetState(&StateMenuOptionsControl::ClassType());
    GuiFrame();
    ExpectBindings(own);

    ClearJournal();
    ASSERT_TRUE(Press(StateDialog(), "reset"));
    GuiFrame();
    // The page is closed and opened anew rather than relabelled in place, so the labels have to be
    // looked up in the new dialog.
    EXPECT_EQ(Entries("gui "), (std::vector<std::string>{"gui close optionscontrol -1",
                                                         "gui dialog optionscontrol modal 0 tag '' link 4"}));
    std::vector<int> expected = Defaults;
    expected[8] = LetterV;
    ExpectBindings(expected);
    EXPECT_EQ(Label("key_prevtrack"), "V");
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsControl");
}

// What the reset shows is what the next start reads: every one of the nine
// bindings is in the saved file.
TEST_F(MenuOptionsControl, EveryBindingTheResetSetsIsSaved)
{
    ASSERT_TRUE(Press(StateDialog(), "reset"));
    GuiFrame();
    // Two steps back are taken before the file is read: from the key page to the options, and from
    // the options out.
    ASSERT_TRUE(Press(StateDialog(), "back"));
    GuiFrame();
    ASSERT_EQ(ActiveStateName(), "StateMenuOptions");
    ASSERT_TRUE(Press(StateDialog(), "back"));
    const std::string saved = ReadFileText("ProfileConfig.xml");
    // One unbroken piece of text, so the order of the attributes counts as well as their values.
    // It stops after the last binding, which lets further attributes follow. The previous track is
    // expected as V, code 47.
    const std::string expected = "<keyboard left=\"" + std::to_string(Left) + "\" right=\"" + std::to_string(Right) +
                                 "\" accel=\"" + std::to_string(Up) + "\" break=\"" + std::to_string(Down) +
                                 "\" jump=\"" + std::to_string(Space) + "\" carve=\"" +
                                 std::to_string(RightControl) + "\" camera=\"" + std::to_string(LetterC) +
                                 "\" next=\"" + std::to_string(LetterN) + "\" prev=\"" + std::to_string(LetterV) + "\"";
    EXPECT_NE(saved.find(expected), std::string::npos) << saved;
}

TEST_F(MenuOptionsControl, BackReturnsToTheOptionsMenuFromTheOptions)
{
    // Cleared first, so that a true value afterwards can only come from pressing back.
    menu->optionsFlag = false;
    ASSERT_TRUE(Press(StateDialog(), "back"));
    EXPECT_TRUE(menu->optionsFlag);
    EXPECT_EQ(ActiveStateName(), "StateMenuOptions");
}

TEST_F(MenuOptionsControl, TheKeyThatAnsweredTheBoxDoesNotPressAButtonAsItIsReleased)
{
    // Escape is the page's "back" key, Enter presses the focused binding
    // button: neither may act on the page when it answered the box.
    struct Case
    {
        const char* title;
        int scanCode;
        int keyId;
    };
    const Case cases[] = {{"escape", Escape, 16}, {"enter", 28, 17}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // The fixture has no key id for scan code 28, so it is added here for the enter case.
        start.system.keyIds[28] = 17;
        menu->SetState(&StateMenuOptionsControl::ClassType());
        GuiFrame();
        ASSERT_TRUE(Press(StateDialog(), "key_jump"));
        GuiFrame();
        Fm3::KeyEvent down(0, c.keyId, 0, 1, Fm3::MouseEvent(0.0f, 0.0f));
        // One key press reaches the page in two ways: as an event, and as a held key that the
        // update looks up. Both are given while the box is open, as with a real key.
        menu->OnEvent(&down);
        start.system.keysDown = {{0, c.scanCode}};
        menu->Update(0.1);
        ASSERT_EQ(state->GetKeyBox(), nullptr);
        // A long frame lets the box finish closing, so the release below meets the page itself and
        // not a dialog on its way out.
        GuiFrame(10.0);
        ClearJournal();

        start.system.keysDown.clear();
        Fm3::KeyEvent up(0, c.keyId, 0, 0, Fm3::MouseEvent(0.0f, 0.0f));
        // The release belongs to the press that answered the box. It must neither leave the page,
        // as Escape would, nor open a new key box, as Enter on the focused button would.
        menu->OnEvent(&up);
        menu->Update(0.1);
        EXPECT_EQ(ActiveStateName(), "StateMenuOptionsControl");
        EXPECT_EQ(state->GetKeyBox(), nullptr);
        EXPECT_EQ(Entries("gui dialog"), std::vector<std::string>());

        // Later presses of the key act as ever.
        if (c.keyId == 16)
        {
            // A full press and release made after the box has gone works as back again, so only
            // the one release was held off. The next case enters the key page anew and does not
            // depend on the state left here.
            menu->OnEvent(&down);
            menu->OnEvent(&up);
            EXPECT_EQ(ActiveStateName(), "StateMenuOptions");
        }
    }
}
