/*
 * Checks how the GUI system keeps its dialogs. A created dialog first waits in a queue, Update
 * links it onto the stack, and CloseDialog just marks it, so that a later Update removes it once
 * its animator is done. Events go down the stack from the top, while commands go to the active
 * mode's state. The fixtures start the system with one shared set of definitions, and the tests
 * set the application's time by hand; AnimatingGui adds animators chosen by number. The stack can
 * be checked only after an Update, as a queued dialog has neither a place in it nor a parent node.
 */
#include "tests/engine/gui/system/GuiSystemTestSupport.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/gui/dialog/GuiAnimator.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"

namespace GuiSystemTests
{
namespace
{

// The items of "third" and "status" carry takes="1" and take an event offered to them; those of
// "first" and "second" let it pass. The event tests build on this difference.
constexpr const char* Dialogs =
    R"(<dialog id="first"><item id="a"/></dialog><dialog id="second"><item id="b"/></dialog>)"
    R"(<dialog id="third"><item id="c" takes="1"/></dialog>)"
    R"(<hud id="status" width="0.25"><item id="d" takes="1"/></hud>)";

class StackTest : public GuiSystemFixture
{
protected:
    void SetUp() override
    {
        GuiSystemFixture::SetUp();
        Start(Dialogs);
    }

    // Creates and links the dialogs in order.
    std::vector<Fm3::GuiDialog*> Open(std::initializer_list<const char*> names, bool modalTop = false)
    {
        // The size is read before the new dialog is added: with two names it is 1 at the second,
        // and 1 + 1 equals 2, so just the last dialog becomes modal when that is asked for.
        std::vector<Fm3::GuiDialog*> opened;
        for (const char* name : names)
            opened.push_back(Create(name, modalTop && opened.size() + 1 == names.size()));
        gui->Update(0.0);
        return opened;
    }

    // Larger values lie further back: the first dialog on an empty stack gets 10, the next one 9.
    float Depth(Fm3::GuiDialog* dialog) const { return dialog->GetNode()->local.GetTranslate().z; }

    bool Key()
    {
        Fm3::KeyEvent key(0, 17, u'\0', 1, Fm3::MouseEvent(0.5f, 0.5f));
        return gui->HandleEvent(&key);
    }
};

TEST_F(StackTest, DialogsCreatedInOneFrameAreLinkedAtTheNextUpdateInCreationOrder)
{
    Fm3::GuiDialog* first = Create("first");
    Fm3::GuiDialog* second = Create("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Before the update the dialogs exist but lie in the queue alone: they are not hidden, have no
    // parent node, and the empty stack gives null for index 0.
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_TRUE(gui->IsDialogPending(first));
    EXPECT_FALSE(first->IsHidden());
    EXPECT_EQ(first->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(gui->GetDialog(0), nullptr);

    gui->Update(0.0);
    EXPECT_EQ(gui->GetLinkQueueQuantity(), 0);
    EXPECT_FALSE(gui->IsDialogPending(first));
    ASSERT_EQ(gui->GetStackQuantity(), 2);
    EXPECT_EQ(gui->GetDialog(0), first);
    EXPECT_EQ(gui->GetDialog(1), second);
    // An index outside the stack is moved to the nearest end: -3 gives the bottom dialog and 7 the
    // top one.
    EXPECT_EQ(gui->GetDialog(-3), first);
    EXPECT_EQ(gui->GetDialog(7), second);
    EXPECT_EQ(first->GetNode()->GetParent(), gui->GetSceneRoot());
    EXPECT_EQ(Depth(first), 10.0f);
    EXPECT_EQ(Depth(second), 9.0f);
    // Created centred.
    EXPECT_FLOAT_EQ(first->GetNode()->local.GetTranslate().x, (1.0f - first->GetWidth()) / 2.0f);
}

// Finishes after the given time.
class TimedAnimator : public Fm3::GuiAnimator
{
public:
    TimedAnimator(Fm3::GuiDialog* dialog, double start, double duration)
        : GuiAnimator(dialog, start, duration)
    {
    }
};

TEST_F(StackTest, ClosingDialogStaysUntilItsAnimatorHasFinished)
{
    // With an animation of 0.5 from time 0, the dialog survives the updates at 0.25 and at exactly
    // 0.5 and goes at 0.75. Without an animator the first update removes it.
    struct Case
    {
        double animation; // < 0: no animator
        std::vector<double> updates;
        int removedAfter; // updates until the dialog is gone
    } cases[] = {
        {-1.0, {0.0}, 1},
        {0.5, {0.25, 0.5, 0.75}, 3},
    };
    for (const Case& c : cases)
    {
        application.time = 0.0;
        // The counter is static and would otherwise carry over from the round before.
        ItemElement::deleted = 0;
        std::vector<Fm3::GuiDialog*> opened = Open({"first", "second"});
        Fm3::GuiDialog* top = opened[1];
        if (c.animation >= 0.0)
            top->SetAnimator(new TimedAnimator(top, 0.0, c.animation));
        EXPECT_TRUE(gui->CloseDialog(top, 0));
        // Already closing, so a second request is refused. The dialog no longer counts as open,
        // though the stack keeps it until it is removed.
        EXPECT_FALSE(gui->CloseDialog(top, 0));
        EXPECT_EQ(gui->GetOpenDialogQuantity(), 1);
        for (int i = 0; i < static_cast<int>(c.updates.size()); ++i)
        {
            // The animators follow the application's time; the argument of Update stays 0
            // throughout.
            application.time = c.updates[static_cast<std::size_t>(i)];
            gui->Update(0.0);
            const bool gone = i + 1 >= c.removedAfter;
            EXPECT_EQ(gui->GetStackQuantity(), gone ? 1 : 2) << c.animation << " update " << i;
            EXPECT_EQ(ItemElement::deleted, gone ? 1 : 0) << c.animation << " update " << i;
        }
        EXPECT_EQ(gui->GetDialog(0), opened[0]);
        EXPECT_EQ(gui->GetLoadingDialog(), nullptr) << "the last dialog made is gone";
        // Empties the stack, so that the next case starts at the bottom again.
        gui->CloseAllDialogs();
        gui->Update(0.0);
        EXPECT_EQ(gui->GetStackQuantity(), 0);
    }
}

// Animates links numbered 3 for 1 s and closes numbered 2 for 0.5 s, and
// records the numbers and times it is asked for.
class AnimatingGui : public Fm3::GuiSystem
{
public:
    using GuiSystem::GuiSystem;

    std::vector<std::pair<int, double>> links;
    std::vector<std::pair<int, double>> closes;

protected:
    Fm3::GuiAnimator* MakeLinkAnimator(Fm3::GuiDialog* dialog, int animation, double now) override
    {
        // Recorded before the choice, so that the test also sees requests for animation 0, which
        // get no animator.
        links.emplace_back(animation, now);
        return animation == 3 ? new TimedAnimator(dialog, now, 1.0) : nullptr;
    }
    Fm3::GuiAnimator* MakeCloseAnimator(Fm3::GuiDialog* dialog, int animation, double now) override
    {
        closes.emplace_back(animation, now);
        return animation == 2 ? new TimedAnimator(dialog, now, 0.5) : nullptr;
    }
};

class AnimatedStackTest : public GuiSystemFixture
{
protected:
    void SetUp() override
    {
        GuiSystemFixture::SetUp();
        Start<AnimatingGui>(Dialogs);
    }

    AnimatingGui& Animating() { return static_cast<AnimatingGui&>(*gui); }
};

TEST_F(AnimatedStackTest, LinkAndCloseAnimationsStartAtTheApplicationsTime)
{
    // The dialog is linked at 1.0 and closed at 1.2. A link animation runs until 2.0, so the
    // dialog stays at 1.5 and is gone at 2.5. A close animation ends at 1.2 + 0.5 = 1.7 and
    // replaces it, so the dialog is gone at 1.8, before the link animation would have ended.
    struct Case
    {
        const char* title;
        int link;
        int close;
        std::vector<double> updates; // after closing at 1.2
        int removedAfter;            // updates until the dialog is gone
    } cases[] = {
        {"closed without animation, it waits for its link animation", 3, 0, {1.5, 2.5}, 2},
        {"a close animation takes the link animation's place", 3, 2, {1.5, 1.8}, 2},
        {"a close animation on a dialog linked without one", 0, 2, {1.6, 1.8}, 2},
        {"neither: gone at the next update", 0, 0, {1.2}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Animating().links.clear();
        Animating().closes.clear();
        application.time = 1.0;
        Fm3::GuiDialog* dialog =
            gui->CreateDialog(Fm3::String("first"), false, Fm3::String("dialog"), c.link);
        ASSERT_NE(dialog, nullptr);
        gui->Update(0.0);
        EXPECT_EQ(Animating().links, (std::vector<std::pair<int, double>>{{c.link, 1.0}}));
        EXPECT_EQ(dialog->HasAnimator(), c.link == 3);
        application.time = 1.2;
        EXPECT_TRUE(gui->CloseDialog(dialog, c.close));
        EXPECT_EQ(Animating().closes, (std::vector<std::pair<int, double>>{{c.close, 1.2}}));
        for (int i = 0; i < static_cast<int>(c.updates.size()); ++i)
        {
            application.time = c.updates[static_cast<std::size_t>(i)];
            gui->Update(0.0);
            EXPECT_EQ(gui->GetStackQuantity(), i + 1 >= c.removedAfter ? 0 : 1) << "update " << i;
        }
    }
}

TEST_F(StackTest, CloseWithoutDialogTakesTheTopMostThatIsNotClosing)
{
    std::vector<Fm3::GuiDialog*> opened = Open({"first", "second", "third"});
    // A closing dialog stays on the stack until the update, so each call has to pass over those
    // marked before and takes the next one below.
    EXPECT_TRUE(gui->CloseDialog(nullptr, 0));
    EXPECT_TRUE(opened[2]->IsClosing());
    EXPECT_TRUE(gui->CloseDialog(nullptr, 0));
    EXPECT_TRUE(opened[1]->IsClosing());
    EXPECT_TRUE(gui->CloseDialog(nullptr, 0));
    EXPECT_TRUE(opened[0]->IsClosing());
    EXPECT_FALSE(gui->CloseDialog(nullptr, 0));
    EXPECT_EQ(gui->GetOpenDialogQuantity(), 0);
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_EQ(gui->GetDialog(0), nullptr);
    EXPECT_FALSE(gui->CloseDialog(nullptr, 0));
}

TEST_F(StackTest, DialogClosedWhileQueuedIsDeletedWhenItsLinkComesDue)
{
    Fm3::GuiDialog* first = Create("first");
    Fm3::GuiDialog* second = Create("second");
    EXPECT_TRUE(gui->CloseDialog(first, 0));
    // Closing a queued dialog ends its pending state at once, but it stays in the queue, and its
    // item is deleted when the update reaches it.
    EXPECT_FALSE(gui->IsDialogPending(first));
    EXPECT_EQ(gui->GetLoadingDialog(), second);
    EXPECT_TRUE(gui->CloseDialog(second, 0));
    EXPECT_EQ(ItemElement::deleted, 0);
    // Level 3 is set just around the update whose messages are checked below. The category is
    // shared beyond this test, so the old level is put back at once.
    const int level = Fm3::DefaultLogCategory.GetLevel();
    Fm3::DefaultLogCategory.SetLevel(3);
    gui->Update(0.0);
    Fm3::DefaultLogCategory.SetLevel(level);
    EXPECT_EQ(ItemElement::deleted, 2);
    EXPECT_TRUE(Logged("GuiSystem::LinkDialog() destroying new dialog: first")) << log.All();
    EXPECT_TRUE(Logged("GuiSystem::LinkDialog() destroying new dialog: second")) << log.All();
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_EQ(gui->GetLinkQueueQuantity(), 0);
    EXPECT_EQ(gui->GetLoadingDialog(), nullptr);
}

TEST_F(StackTest, EventsGoTopMostFirstAndStopAtAModalDialog)
{
    // Each dialog holds one item, so the offered count tells how many dialogs the event reached.
    // With "third" below, the top item lets it pass and the lower one takes it: 2. A modal top
    // ends the search after 1 and counts as taking the event. Hidden or closing, it is skipped
    // although modal, and the item below is the only one asked.
    struct Case
    {
        const char* name;
        std::vector<const char*> dialogs;
        bool modalTop;
        bool hideTop;
        bool closeTop;
        bool taken;
        int offered; // items that saw the event
    } cases[] = {
        {"nobody takes it", {"first", "second"}, false, false, false, false, 2},
        {"modal top swallows it", {"first", "second"}, true, false, false, true, 1},
        {"taken on top", {"first", "third"}, false, false, false, true, 1},
        {"taken below", {"third", "first"}, false, false, false, true, 2},
        {"hidden modal top skipped", {"first", "second"}, true, true, false, false, 1},
        {"closing modal top skipped", {"first", "second"}, true, false, true, false, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<Fm3::GuiDialog*> opened;
        for (const char* name : c.dialogs)
            opened.push_back(Create(name, c.modalTop && opened.size() + 1 == c.dialogs.size()));
        EXPECT_FALSE(Key()) << c.name << ": queued dialogs are deaf";
        gui->Update(0.0);
        if (c.hideTop)
        {
            EXPECT_TRUE(gui->HideDialog(opened.back()));
        }
        if (c.closeTop)
        {
            EXPECT_TRUE(gui->CloseDialog(opened.back(), 0));
        }
        ItemElement::offered = 0;
        EXPECT_EQ(Key(), c.taken) << c.name;
        EXPECT_EQ(ItemElement::offered, c.offered) << c.name;
        for (Fm3::GuiDialog* dialog : opened)
            gui->CloseDialog(dialog, 0);
        gui->Update(0.0);
        ASSERT_EQ(gui->GetStackQuantity(), 0);
    }
}

TEST_F(StackTest, HudIsPlacedByItsMarginsAndLetsEveryEventPass)
{
    Fm3::GuiDialog* below = Create("third");
    // With 2 and 2 the HUD sits at the right and bottom edges, as the checks below show. Its
    // margin of 0.02 is a share of the height, 12 of 600 pixels; of the 800 pixels across, that is
    // 0.015.
    Fm3::GuiHUD* hud = gui->CreateHud(Fm3::String("status"), 0, 2, 2, 0.02f);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(gui->CreateHud(Fm3::String("first"), 0, 1, 1, 0.0f), nullptr) << "no HUD of that id";
    gui->Update(0.0);
    ASSERT_EQ(gui->GetDialog(1), hud);
    EXPECT_FALSE(hud->IsModal());
    // On the 800 x 600 window the right margin is 0.02 screen heights.
    EXPECT_FLOAT_EQ(hud->GetX(), 1.0f - 0.015f - hud->GetWidth());
    EXPECT_FLOAT_EQ(hud->GetY(), 1.0f - 0.02f - hud->GetHeight());
    ItemElement::offered = 0;
    // The HUD is on top and its item would take the key, yet "third" below gets it. Once "third"
    // is closed, nobody takes it.
    EXPECT_TRUE(Key());
    EXPECT_EQ(ItemElement::offered, 1) << "only the dialog below saw it";
    gui->CloseDialog(below, 0);
    gui->Update(0.0);
    EXPECT_FALSE(Key());
}

TEST_F(StackTest, HidingDetachesTheDialogAndShowingAttachesItAgain)
{
    std::vector<Fm3::GuiDialog*> opened = Open({"first", "second", "third"});
    Fm3::GuiDialog* middle = opened[1];
    EXPECT_FALSE(gui->ShowDialog(middle));
    EXPECT_FALSE(gui->HideDialog(nullptr));
    EXPECT_TRUE(gui->HideDialog(middle));
    EXPECT_TRUE(middle->IsHidden());
    EXPECT_EQ(middle->GetNode()->GetParent(), nullptr);
    EXPECT_FALSE(gui->HideDialog(middle));
    EXPECT_EQ(gui->GetStackQuantity(), 3);
    EXPECT_EQ(gui->GetOpenDialogQuantity(), 3);
    // Those still shown were attached again behind the camera, at the depth
    // of the stack's size.
    EXPECT_EQ(Depth(opened[0]), 7.0f);
    EXPECT_EQ(Depth(opened[2]), 7.0f);
    EXPECT_TRUE(gui->ShowDialog(middle));
    EXPECT_FALSE(middle->IsHidden());
    EXPECT_EQ(middle->GetNode()->GetParent(), gui->GetSceneRoot());
}

TEST_F(StackTest, LinkingDoesNotWaitForPicturesThatCannotLoad)
{
    Fm3::GuiDialog* dialog = Create("first");
    Fm3::Pointer<Fm3::Texture> picture(
        new Fm3::Texture(new Fm3::FileImageDefinition(Fm3::String("gui/missing.png"), Fm3::String())));
    Fm3::Pointer<Fm3::TextureEffect> effect(new Fm3::TextureEffect(picture, nullptr));
    // Attached while the dialog is still queued, so that the update meets the texture when it
    // links the dialog.
    dialog->GetNode()->AttachEffect(effect);
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 1);
    EXPECT_FALSE(renderer.GetTextureManager()->AreAllLoaded());
}

TEST_F(StackTest, GuiSceneIsDrawnWithAParallelCameraOverTheGuiPlaneBlendedWithoutDepth)
{
    Open({"first"});
    Fm3::Node* root = gui->GetSceneRoot();
    auto* alpha = static_cast<Fm3::AlphaState*>(root->GetGlobalState(Fm3::GlobalState::Alpha));
    auto* depth = static_cast<Fm3::ZBufferState*>(root->GetGlobalState(Fm3::GlobalState::ZBuffer));
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(alpha->blendEnabled);
    EXPECT_EQ(alpha->sourceBlend, 4);
    EXPECT_EQ(alpha->destinationBlend, 5);
    EXPECT_FALSE(depth->enabled);
    EXPECT_FALSE(depth->writable);

    // The GUI plane's corners (0, 0) and (1, 1) at depth 0 land on the
    // frustum's top-left and bottom-right corners, 5 in front of the camera.
    Fm3::ParallelCamera* camera = gui->GetCamera();
    ASSERT_EQ(camera->GetParent(), root);
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // Measures a point from the camera's location along its own axes, right, up and forward, so
    // that the results can be compared directly with the frustum's limits.
    auto view = [camera](const Fm3::Vector3f& p)
    {
        const Fm3::Vector3f d = p - camera->GetLocation();
        return Fm3::Vector3f(d.Dot(camera->GetRight()), d.Dot(camera->GetUp()),
                             d.Dot(camera->GetDirection()));
    };
    const Fm3::Vector3f topLeft = view(Fm3::Vector3f(0, 0, 0));
    const Fm3::Vector3f bottomRight = view(Fm3::Vector3f(1, 1, 0));
    // On the GUI plane y grows downwards, so the point (0, 0) meets the upper limit uMax.
    EXPECT_FLOAT_EQ(topLeft.x, rMin);
    EXPECT_FLOAT_EQ(topLeft.y, uMax);
    EXPECT_FLOAT_EQ(bottomRight.x, rMax);
    EXPECT_FLOAT_EQ(bottomRight.y, uMin);
    EXPECT_FLOAT_EQ(topLeft.z, 5.0f);
    // A dialog linked on an empty stack lies 10 behind the plane, within the far plane.
    EXPECT_LT(dMin, 5.0f);
    EXPECT_GT(dMax, 15.0f);

    gui->Draw();
    EXPECT_EQ(renderer.begun, 1);
    EXPECT_EQ(renderer.ended, 1);
    EXPECT_EQ(renderer.lastCamera, camera);
    // Returns the new state, true once hidden. A hidden GUI does not even begin on the renderer,
    // so begun stays 1.
    EXPECT_TRUE(gui->ToggleHidden());
    gui->Draw();
    EXPECT_EQ(renderer.begun, 1);
    EXPECT_FALSE(gui->ToggleHidden());
    gui->Draw();
    EXPECT_EQ(renderer.begun, 2);
}

// A state that answers commands with its own result and records them.
class CommandState : public Fm3::ModeState
{
public:
    bool OnCommand(Fm3::GuiElement* command) override
    {
        commands.push_back(command);
        return true;
    }
    std::vector<Fm3::GuiElement*> commands;
};

class CommandMode : public Fm3::Mode
{
public:
    void Draw() override {}
};

TEST_F(StackTest, CommandsGoToTheTopStateOfTheActiveMode)
{
    std::vector<Fm3::GuiDialog*> opened = Open({"first"});
    Fm3::GuiElement* item = opened[0]->GetElements()[0];
    EXPECT_FALSE(gui->SendCommand(item)) << "no mode";

    auto* mode = new CommandMode;
    application.SetMode(mode);
    EXPECT_FALSE(gui->SendCommand(item)) << "no state";

    auto* state = new CommandState;
    mode->RegisterState(state);
    // CommandState declares no class type of its own, so it is set under that of its base
    // ModeState.
    mode->SetState(&Fm3::ModeState::ClassType());
    // Sent through the item's own SendCommand this time; the state must receive it exactly once.
    item->SendCommand(item);
    EXPECT_EQ(state->commands, (std::vector<Fm3::GuiElement*>{item}));
    // SetMode hands back the mode it replaces, so the application lets go of the mode before it is
    // deleted.
    delete application.SetMode(nullptr);
}

} // namespace
} // namespace GuiSystemTests
