/*
 * Plays the link and close animations of dialogs by setting the application's clock and updating
 * the GUI, then reads the elements' scene nodes to see where they have been put. The fixture makes
 * a dialog at a given time and runs single frames at others, so the outcome depends on the times a
 * test sets. A table of keys describes the animations for the main test. Further tests cover when
 * a closing dialog leaves the stack, what becomes of running controllers when their animator is
 * replaced, and how Start gives up.
 */
#include "tests/engine/gui/system/GuiSystemTestSupport.h"

#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/gui/dialog/GuiAnimator.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/scene/animation/KeyframeController.h"

#include <cmath>

namespace GuiAnimatorTests
{

using GuiSystemTests::GuiSystemFixture;
using GuiSystemTests::ItemElement;

// "stairs" has three elements one below the other (y 0, 0.1 and 0.3 in their
// layout), "flat" two elements that both lie at the top of their rows.
constexpr const char* Dialogs =
    R"(<dialog id="stairs" width="0.5"><tr><layout>)"
    R"(<item id="top"/><item id="middle" height="0.2"/><item id="bottom"/></layout></tr></dialog>)"
    R"(<dialog id="flat"><tr><item id="a"/></tr><tr><item id="b" height="0.2"/></tr></dialog>)";

// Animators take their start time from application.time, so the tests set that before they make or
// close a dialog.
class AnimatorTest : public GuiSystemFixture
{
protected:
    void SetUp() override
    {
        GuiSystemFixture::SetUp();
        Start(Dialogs);
    }

    // The dialog made and linked at the time with the link animation.
    Fm3::GuiDialog* Link(const char* name, int animation, double time)
    {
        // Set before the dialog is made, because its link animator takes this time as its start.
        application.time = time;
        Fm3::GuiDialog* dialog =
            gui->CreateDialog(Fm3::String(name), false, Fm3::String("dialog"), animation);
        gui->Update(0.0);
        return dialog;
    }

    // One frame of the GUI at the time.
    void Frame(double time)
    {
        // The update's own argument stays 0: what counts for the animations is application.time.
        application.time = time;
        gui->Update(0.0);
    }

    static Fm3::GuiElement* Element(Fm3::GuiDialog* dialog, const char* id)
    {
        return dialog->FindElementByName(Fm3::String(id));
    }

    // The axis must have length 1. Half the angle goes in, scalar part first: a turn by HALF_PI
    // about x gives about (0.7071, 0.7071, 0, 0).
    static Fm3::Quaternionf Turn(const Fm3::Vector3f& axis, float angle)
    {
        const float s = std::sin(angle / 2.0f);
        return Fm3::Quaternionf(std::cos(angle / 2.0f), s * axis.x, s * axis.y, s * axis.z);
    }

    // The element's node stands at the place, turned by the rotation.
    static void ExpectPose(Fm3::GuiElement* element, const Fm3::Vector3f& place, const Fm3::Quaternionf& turn)
    {
        const Fm3::Transformation& local = element->GetNode()->local;
        EXPECT_NEAR(local.GetTranslate().x, place.x, 1e-4f);
        EXPECT_NEAR(local.GetTranslate().y, place.y, 1e-4f);
        EXPECT_NEAR(local.GetTranslate().z, 0.0f, 1e-6f);
        // Matrices are compared, not quaternions, because q and -q stand for the same rotation.
        Fm3::Matrix3f expected;
        turn.ToRotationMatrix(expected);
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(local.GetRotate()(r, c), expected(r, c), 1e-4f) << "row " << r << " column " << c;
        }
    }
};

// What a case needs to work out the place of a key; dialogHeight matters to the scroll alone.
struct Box
{
    float x;
    float y;
    float w;
    float h;
    float dialogHeight;
};

// Samples each element at five times and compares its pose with the key due then. With a duration
// of 0.5 the middle element, at y 0.1, waits 0.1 * 0.5 / 2 = 0.025 and runs for 0.25. It is
// sampled at 1.0125, 1.025, 1.15, 1.275 and 1.285 and must show the keys 0, 0, 1, 2 and 2.
TEST_F(AnimatorTest, EveryElementRunsThroughItsKeysAfterADelayByItsHeightInTheContainer)
{
    using Fm3::Math::HALF_PI;
    using Fm3::Math::PI;
    const Fm3::Vector3f acrossAxis(1.0f, 0.0f, 0.0f);
    const Fm3::Vector3f upAxis(0.0f, 1.0f, 0.0f);
    // In each row just one of link and close is not 0, and that one picks the animation under
    // test.
    struct Case
    {
        const char* type;
        const char* controller; // on every element's node
        int link;
        int close;
        double duration; // of the animator
        bool delayed;    // elements start by y * duration / 2 and run duration / 2
        int keys;
        Fm3::Vector3f axis; // no rotation channel: zero
        float angles[3];
        // Gives the place of a key. For the roll in with b.y 0.1 and b.h 0.2 the keys lie at -0.1,
        // 0 and 0.1. The lambdas capture nothing, which lets them convert to this pointer.
        Fm3::Vector3f (*place)(int key, const Box& box);
    } cases[] = {
        {"Fm3.GuiRollInAnimator",
         "Fm3.GuiRollInController",
         1,
         0,
         0.5,
         true,
         3,
         acrossAxis,
         {-PI, -HALF_PI, 0.0f},
         [](int key, const Box& b)
         { return Fm3::Vector3f(b.x, b.y - b.h + b.h * static_cast<float>(key) / 2.0f, 0.0f); }},
        {"Fm3.GuiRollOutAnimator",
         "Fm3.GuiRollOutController",
         0,
         2,
         0.5,
         true,
         3,
         acrossAxis,
         {0.0f, HALF_PI, PI},
         [](int key, const Box& b)
         { return Fm3::Vector3f(b.x, b.y - b.h * static_cast<float>(key) / 2.0f, 0.0f); }},
        {"Fm3.GuiScrollUpAnimator",
         "Fm3.GuiScrollUpController",
         3,
         0,
         30.0,
         false,
         2,
         Fm3::Vector3f(0.0f, 0.0f, 0.0f),
         {0.0f, 0.0f},
         [](int key, const Box& b)
         { return Fm3::Vector3f(b.x, key == 0 ? b.y + 1.0f : b.y - b.dialogHeight, 0.0f); }},
        {"Fm3.GuiFlipInAnimator",
         "Fm3.GuiFlipInController",
         4,
         0,
         0.5,
         true,
         3,
         upAxis,
         {HALF_PI, PI / 4.0f, 0.0f},
         [](int, const Box& b) { return Fm3::Vector3f(b.x, b.y, 0.0f); }},
        {"Fm3.GuiFlipOutAnimator",
         "Fm3.GuiFlipOutController",
         0,
         5,
         0.5,
         true,
         3,
         upAxis,
         {0.0f, -PI / 4.0f, -HALF_PI},
         [](int key, const Box& b)
         { return Fm3::Vector3f(b.x + b.w * static_cast<float>(key) / 2.0f, b.y, 0.0f); }},
    };
    const double start = 1.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The last case's dialog goes once its animation has run out.
        gui->CloseAllDialogs();
        // Past the end of the longest run, the scroll's 1 + 30, so the stack is empty for the next
        // case.
        Frame(1000.0);
        ASSERT_EQ(gui->GetStackQuantity(), 0);
        Fm3::GuiDialog* dialog = Link("stairs", c.link, start);
        ASSERT_NE(dialog, nullptr);
        if (c.close != 0)
        {
            // The clock still stands at start, so the close animator starts there too.
            ASSERT_TRUE(gui->CloseDialog(dialog, c.close));
        }
        ASSERT_NE(dialog->GetAnimator(), nullptr);
        EXPECT_STREQ(dialog->GetAnimator()->GetType()->GetName(), c.type);
        EXPECT_EQ(dialog->GetAnimator()->GetType()->GetBase(), &Fm3::GuiAnimator::ClassType());
        EXPECT_EQ(Fm3::GuiAnimator::ClassType().GetBase(), nullptr);
        EXPECT_EQ(dialog->GetAnimator()->GetStartTime(), start);
        EXPECT_EQ(dialog->GetAnimator()->GetDuration(), c.duration);
        EXPECT_EQ(dialog->GetAnimator()->GetControllerQuantity(), 3);

        const float expectedY[] = {0.0f, 0.1f, 0.3f};
        const char* names[] = {"top", "middle", "bottom"};
        for (int e = 0; e < 3; ++e)
        {
            SCOPED_TRACE(names[e]);
            Fm3::GuiElement* element = Element(dialog, names[e]);
            ASSERT_NE(element, nullptr);
            // GetY is the place in the layout and stays as it is during the animation; the node's
            // local transformation is what moves.
            ASSERT_NEAR(element->GetY(), expectedY[e], 1e-5f);
            ASSERT_EQ(element->GetNode()->GetControllerCount(), 1);
            const Fm3::Rtti* driving = element->GetNode()->GetController(0)->GetType();
            EXPECT_STREQ(driving->GetName(), c.controller);
            EXPECT_EQ(driving->GetBase(), &Fm3::KeyframeController::ClassType());
            const Box box{element->GetX(), element->GetY(), element->GetWidth(), element->GetHeight(),
                          dialog->GetHeight()};
            const double delay = c.delayed ? box.y * c.duration / 2.0 : 0.0;
            const double span = c.delayed ? c.duration / 2.0 : c.duration;
            // Before its delay an element holds the first key, after its span the last.
            const double times[] = {start + delay * 0.5, start + delay, start + delay + span / (c.keys - 1),
                                    start + delay + span, start + delay + span + 0.01};
            // The third sample lies one key interval into the run, where key 1 is due.
            const int keyAt[] = {0, 0, 1, c.keys - 1, c.keys - 1};
            for (int i = 0; i < 5; ++i)
            {
                // With two keys the interval is the whole span, so the third sample would repeat
                // the fourth.
                if (c.keys == 2 && i == 2)
                    continue;
                SCOPED_TRACE(testing::Message() << "at " << times[i]);
                // The times start over with the next element, so the clock also jumps back: a pose
                // must follow from the time alone, not from earlier frames.
                Frame(times[i]);
                const bool turns = c.axis.x != 0.0f || c.axis.y != 0.0f;
                ExpectPose(element, c.place(keyAt[i], box),
                           turns ? Turn(c.axis, c.angles[keyAt[i]]) : Fm3::Quaternionf());
            }
        }
        if (c.keys == 2)
        {
            // Halfway through the scroll every element is halfway.
            Frame(start + c.duration / 2.0);
            // The mean of the two keys, y + 1 and y - height, is y + (1 - height) / 2.
            Fm3::GuiElement* bottom = Element(dialog, "bottom");
            EXPECT_NEAR(bottom->GetNode()->local.GetTranslate().y,
                        bottom->GetY() + (1.0f - dialog->GetHeight()) / 2.0f, 1e-4f);
        }
    }
}

// Each element is alone in its row, so its y there is 0 and neither waits. Both run for half of
// the duration: the middle key is due at 1.125 and the last at 1.25, but the dialog stays until
// the whole 0.5 seconds are over.
TEST_F(AnimatorTest, RollOutOfElementsAllAtTheTopRunsAtOnceInAQuarterSecondAndEndsAtHalfASecond)
{
    Fm3::GuiDialog* dialog = Link("flat", 0, 1.0);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(gui->CloseDialog(dialog, 2));
    Fm3::GuiElement* a = Element(dialog, "a");
    Fm3::GuiElement* b = Element(dialog, "b");
    ASSERT_EQ(a->GetY(), 0.0f);
    ASSERT_EQ(b->GetY(), 0.0f);
    const Fm3::Vector3f axis(1.0f, 0.0f, 0.0f);
    Frame(1.125);
    ExpectPose(a, Fm3::Vector3f(0.0f, -a->GetHeight() / 2.0f, 0.0f), Turn(axis, Fm3::Math::HALF_PI));
    ExpectPose(b, Fm3::Vector3f(0.0f, -b->GetHeight() / 2.0f, 0.0f), Turn(axis, Fm3::Math::HALF_PI));
    Frame(1.25);
    ExpectPose(a, Fm3::Vector3f(0.0f, -a->GetHeight(), 0.0f), Turn(axis, Fm3::Math::PI));
    ExpectPose(b, Fm3::Vector3f(0.0f, -b->GetHeight(), 0.0f), Turn(axis, Fm3::Math::PI));
    // The end itself, 1.0 + 0.5, still counts as running; the dialog goes at the first update
    // after it.
    Frame(1.5);
    EXPECT_EQ(gui->GetStackQuantity(), 1) << "still drawn when the half second is just over";
    EXPECT_EQ(dialog->GetNode()->GetParent(), gui->GetSceneRoot());
    Frame(1.501);
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_EQ(ItemElement::deleted, 2);
}

// Dialogs are linked at 1.0 and closed at 1.2. A close animation runs 0.5 seconds from there, to
// 1.7, and replaces a link animation still under way. Without one, a running link animation is
// played to its own end: 1.0 + 0.5 = 1.5 for the roll in, 1.0 + 30 = 31 for the scroll.
TEST_F(AnimatorTest, ClosingDialogStaysDrawnUntilTheAnimationItRunsHasFinished)
{
    struct Case
    {
        const char* title;
        int link;
        int close;
        double removedAfter; // < 0: at the update right after closing
    } cases[] = {
        {"no animation at all", 0, 0, -1.0},
        {"a link number is no close animation", 0, 1, -1.0},
        {"roll out", 0, 2, 1.7},
        {"flip out", 0, 5, 1.7},
        {"roll out over a flip in", 4, 2, 1.7},
        {"closed without animation during the roll in", 1, 0, 1.5},
        {"closed without animation during the scroll", 3, 0, 31.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // The counter is shared by all elements, and the dialog below adds to it when it goes at
        // the end of a case.
        ItemElement::deleted = 0;
        Fm3::GuiDialog* below = Link("flat", 0, 1.0);
        Fm3::GuiDialog* dialog = Link("stairs", c.link, 1.0);
        ASSERT_TRUE(below && dialog);
        application.time = 1.2;
        ASSERT_TRUE(gui->CloseDialog(dialog, c.close));
        if (c.removedAfter < 0.0)
        {
            Frame(1.2);
        }
        else
        {
            // Right after closing, just before the end and exactly at it, the dialog must still be
            // there.
            for (double t : {1.2, c.removedAfter - 0.01, c.removedAfter})
            {
                Frame(t);
                ASSERT_EQ(gui->GetStackQuantity(), 2) << "at " << t;
                EXPECT_EQ(dialog->GetNode()->GetParent(), gui->GetSceneRoot()) << "at " << t;
            }
            // Closing, it takes no events although it lies on top.
            Fm3::MouseEvent pointer(0.5f, 0.5f);
            ItemElement::offered = 0;
            gui->HandleEvent(&pointer);
            EXPECT_EQ(ItemElement::offered, 2) << "the two elements of the dialog below";
            Frame(c.removedAfter + 0.01);
        }
        EXPECT_EQ(gui->GetStackQuantity(), 1);
        EXPECT_EQ(gui->GetDialog(0), below);
        EXPECT_EQ(ItemElement::deleted, 3);
        gui->CloseAllDialogs();
        // The dialog below has no animation, so an update removes it even at time 0.
        Frame(0.0);
    }
}

// Replaces a roll in by a flip out midway, then deletes that animator too. Neither step may move a
// node; that is left to the next frame.
TEST_F(AnimatorTest, NewAnimatorDetachesTheOldControllersLeavingTheElementsWhereTheyWere)
{
    Fm3::GuiDialog* dialog = Link("stairs", 1, 1.0);
    ASSERT_NE(dialog, nullptr);
    // The top element has no delay, so it is 0.1 into its run of 0.25, between the first and the
    // middle key.
    Frame(1.1);
    Fm3::GuiElement* top = Element(dialog, "top");
    ASSERT_EQ(top->GetNode()->GetControllerCount(), 1);
    // Keeps the old controller alive after its node has let it go, so that it can still be asked
    // for its object.
    Fm3::Pointer<Fm3::Controller> old(top->GetNode()->GetController(0));
    EXPECT_STREQ(old->GetType()->GetName(), "Fm3.GuiRollInController");
    EXPECT_TRUE(old->IsKindOf(Fm3::KeyframeController::ClassType()));
    const Fm3::Vector3f halfway = top->GetNode()->local.GetTranslate();
    ASSERT_LT(halfway.y, 0.0f) << "rolling in from above";

    application.time = 1.1;
    ASSERT_TRUE(gui->CloseDialog(dialog, 5));
    EXPECT_EQ(old->GetObject(), nullptr);
    for (const char* name : {"top", "middle", "bottom"})
    {
        Fm3::Node* node = Element(dialog, name)->GetNode();
        ASSERT_EQ(node->GetControllerCount(), 1) << name;
        EXPECT_STREQ(node->GetController(0)->GetType()->GetName(), "Fm3.GuiFlipOutController") << name;
    }
    EXPECT_EQ(top->GetNode()->local.GetTranslate().y, halfway.y) << "not moved until the scene runs";

    dialog->DeleteAnimator();
    EXPECT_FALSE(dialog->HasAnimator());
    EXPECT_EQ(top->GetNode()->GetControllerCount(), 0);
    EXPECT_EQ(top->GetNode()->local.GetTranslate().y, halfway.y);
    // The flip out would have lasted until 1.6, so it is the missing animator that lets the dialog
    // go now.
    Frame(1.2);
    EXPECT_EQ(gui->GetStackQuantity(), 0) << "closing without animator: gone";
}

// An animator whose elements cannot be animated stops at the first one.
class RefusingAnimator : public Fm3::GuiAnimator
{
public:
    RefusingAnimator(Fm3::GuiDialog* dialog) : GuiAnimator(dialog, 0.0, 1.0) {}
    // Returning false makes Start give up; asked tells how many elements it tried.
    bool AnimateElement(Fm3::GuiElement*) override
    {
        ++asked;
        return false;
    }
    int asked = 0;
};

// The dialog has three elements, yet one refusal ends the run and Start returns 0. These animators
// are made directly on the dialog, not by linking or closing it.
TEST_F(AnimatorTest, StartStopsAtTheFirstElementThatCannotBeAnimated)
{
    Fm3::GuiDialog* dialog = Link("stairs", 0, 1.0);
    RefusingAnimator refusing(dialog);
    EXPECT_EQ(refusing.Start(Fm3::GuiElement::ClassType()), 0);
    EXPECT_EQ(refusing.asked, 1);
    // The base class animates no element by itself either. Its end is 2.0 + 0.5, and IsFinished
    // holds only after that, which is why a closing dialog is still drawn at the exact end.
    Fm3::GuiAnimator plain(dialog, 2.0, 0.5);
    EXPECT_EQ(plain.Start(Fm3::GuiElement::ClassType()), 0);
    EXPECT_FALSE(plain.IsFinished(2.5));
    EXPECT_TRUE(plain.IsFinished(2.5001));
}

} // namespace GuiAnimatorTests
