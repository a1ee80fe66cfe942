/*
 * Tests the slider's value arithmetic, its keys and mouse handling and the placing of its handle.
 * Some tests build a bare slider and check only clamping and snapping; the others let Make open a
 * dialog with one slider and send events through the GUI. The helpers measure positions along the
 * track from its start, so one number serves in all four directions: HandleMiddle gives such a
 * position, At turns it into a screen point, and Press and Move send it. Shown reads the handle's
 * real place from the state node, which counts along the screen axis instead. A drag therefore can
 * be checked in both measures.
 */
#include "tests/engine/gui/widget/ButtonTestSupport.h"

#include "engine/gui/widget/GuiSlider.h"

#include <cmath>
#include <string>

namespace ButtonTests
{
namespace
{

class SliderTest : public ButtonFixture
{
protected:
    // The slider s of a dialog made from its attributes, its handle pictures
    // in the models.
    Fm3::GuiSlider* Make(const std::string& attributes)
    {
        AddStates("sliderHandle", 1.0f);
        Begin(R"(<dialog id="d"><tr><slider id="s" )" + attributes + R"(/></tr></dialog>)");
        Open("d");
        return Find<Fm3::GuiSlider>("s");
    }

    // The pointer t along the slider's track from its start, across the
    // middle of the other axis, in screen coordinates; mirrored tracks count
    // from their far end.
    static Fm3::MouseEvent At(const Fm3::GuiSlider* slider, float t)
    {
        float x = 0.0f;
        float y = 0.0f;
        slider->GetAbsolutePosition(x, y);
        // For a slider 0.8 wide, t = 0.1 gives x + 0.1 to the right but x + 0.7 to the left. The
        // default case is the upward slider, which counts from the bottom edge.
        switch (slider->GetDirection())
        {
            case Fm3::GuiSlider::DirectionRight:
                return Fm3::MouseEvent(x + t, y + slider->GetHeight() / 2.0f);
            case Fm3::GuiSlider::DirectionLeft:
                return Fm3::MouseEvent(x + slider->GetWidth() - t, y + slider->GetHeight() / 2.0f);
            case Fm3::GuiSlider::DirectionDown:
                return Fm3::MouseEvent(x + slider->GetWidth() / 2.0f, y + t);
            default:
                return Fm3::MouseEvent(x + slider->GetWidth() / 2.0f, y + slider->GetHeight() - t);
        }
    }
    // With pressed false this sends the release. The result tells whether the GUI handled the
    // event.
    bool Press(const Fm3::GuiSlider* slider, float t, bool pressed)
    {
        Fm3::KeyEvent event(1, 1, u'\0', pressed ? 1 : 0, At(slider, t));
        return gui->HandleEvent(&event);
    }
    bool Move(const Fm3::GuiSlider* slider, float t)
    {
        Fm3::MouseEvent event = At(slider, t);
        return gui->HandleEvent(&event);
    }
    // The middle of the handle along the track.
    static float HandleMiddle(const Fm3::GuiSlider* slider)
    {
        // The position counts from the track's start, so the result can be passed to Press and
        // Move as it is.
        return slider->GetHandlePosition() + slider->GetHandleSize() / 2.0f;
    }
    // The handle's place in the element along the track's axis, as its
    // state nodes show it.
    static float Shown(const Fm3::GuiSlider* slider, bool across)
    {
        // For a mirrored slider this runs against the value: the handle shows at the far end of
        // the axis while the value is at min.
        const Fm3::Vector3f t = slider->GetStateNode(0)->local.GetTranslate();
        return across ? t.x : t.y;
    }
};

TEST_F(SliderTest, ValuesClampAndSnapToTheGridOnlyWhenAsked)
{
    // Two rows worth tracing: from min 0.1, the value 0.4 is 0.3 / 0.25 = 1.2 steps up, so one
    // step gives 0.35. With grid 0.4 and max 1, the value 1.0 is 2.5 steps up; the point 1.2 lies
    // beyond max, so 0.8 remains.
    struct Case
    {
        const char* title;
        float min;
        float max;
        float grid;
        float set;
        bool snap;
        float expected;
    } cases[] = {
        {"snapped down to the nearest grid point", 0.0f, 1.0f, 0.25f, 0.3f, true, 0.25f},
        {"snapped up to the nearest grid point", 0.0f, 1.0f, 0.25f, 0.4f, true, 0.5f},
        {"without snap the value stays", 0.0f, 1.0f, 0.25f, 0.3f, false, 0.3f},
        {"without grid snap changes nothing", 0.0f, 1.0f, 0.0f, 0.3f, true, 0.3f},
        {"clamped to max", 0.0f, 1.0f, 0.0f, 2.0f, false, 1.0f},
        {"clamped to min", -1.0f, 1.0f, 0.0f, -3.0f, true, -1.0f},
        {"the grid counts from min", 0.1f, 1.0f, 0.25f, 0.4f, true, 0.35f},
        {"the nearest grid point beyond an off-grid max gives the last one inside", 0.0f, 1.0f, 0.4f, 1.0f,
         true, 0.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Clamping and snapping need neither a dialog nor nodes, so the slider is made on its own.
        Fm3::GuiSlider slider(nullptr, nullptr);
        slider.SetMax(c.max);
        slider.SetMin(c.min);
        slider.SetGrid(c.grid);
        // The call returns the value that was really stored, after clamping and snapping, and
        // GetValue must agree with it.
        EXPECT_FLOAT_EQ(slider.SetValue(c.set, c.snap), c.expected);
        EXPECT_FLOAT_EQ(slider.GetValue(), c.expected);
    }
}

TEST_F(SliderTest, NewGridSnapsAnOffGridValueDown)
{
    Fm3::GuiSlider slider(nullptr, nullptr);
    slider.SetValue(0.7f, false);
    // Setting a grid rounds down, unlike a snapped SetValue: 0.7 is 2.8 steps of 0.25 and becomes
    // 0.5, although 0.75 is nearer.
    slider.SetGrid(0.25f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.5f);
    slider.SetValue(0.75f, false);
    slider.SetGrid(0.25f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.75f) << "on the grid already";
    // A grid of 0 means no grid, so the value must survive and no division by it may happen.
    slider.SetGrid(0.0f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.75f);
}

TEST_F(SliderTest, AttributesSetTheGridBeforeTheSnappedValue)
{
    Fm3::GuiSlider* slider = Make(R"(min="1" max="3" value="2.2" step="0.5" grid="0.5" direction="down")");
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetMin(), 1.0f);
    EXPECT_FLOAT_EQ(slider->GetMax(), 3.0f);
    EXPECT_FLOAT_EQ(slider->GetStep(), 0.5f);
    EXPECT_FLOAT_EQ(slider->GetGrid(), 0.5f);
    // The grid counts from min: 2.2 is 1.2 / 0.5 = 2.4 steps above 1, so two steps remain and 1 +
    // 2 * 0.5 = 2.
    EXPECT_FLOAT_EQ(slider->GetValue(), 2.0f);
    EXPECT_EQ(slider->GetDirection(), Fm3::GuiSlider::DirectionDown);
    EXPECT_EQ(PictureOf(slider, 0), "sliderHandle_n");
}

TEST_F(SliderTest, ArrowKeysStepTheFocusedSliderWithinItsRange)
{
    Fm3::GuiSlider* slider = Make(R"(value="0.5")");
    ASSERT_NE(slider, nullptr);
    // The focus is given directly, because a click on the track could already change the value.
    slider->NotifyObtainFokus();
    EXPECT_TRUE(Key(KeyRight, true));
    // No step is given in the attributes, so this also fixes the default step of 0.1.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.6f);
    EXPECT_TRUE(Key(KeyLeft, true));
    EXPECT_TRUE(Key(KeyLeft, true));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.4f);
    // One notification for each of the three key presses so far.
    EXPECT_EQ(commands.size(), 3u);
    slider->SetValue(1.0f, true);
    // At the end of the range the key still counts as handled, though the value cannot move.
    EXPECT_TRUE(Key(KeyRight, true));
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f) << "max stays max";
    slider->SetValue(0.0f, true);
    EXPECT_TRUE(Key(KeyLeft, true));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f) << "min stays min";

    slider->SetDisabled(true);
    EXPECT_FALSE(Key(KeyRight, true));
    // A press near the far end would raise the value by a step if the slider were enabled.
    EXPECT_FALSE(Press(slider, slider->GetWidth() - 0.001f, true));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f) << "a disabled slider handles nothing";
    slider->SetDisabled(false);
    slider->BroadcastReleaseFokus();
    // Only the value is checked, not the result.
    Key(KeyRight, true);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f) << "without the focus the keys do not reach it";
}

TEST_F(SliderTest, PressesBesideTheHandleStepOncePerPress)
{
    Fm3::GuiSlider* slider = Make(R"(value="0.5")");
    ASSERT_NE(slider, nullptr);
    // The track must be long enough that the handle, between 0.3 and 0.5 of its travel, covers
    // neither of the points pressed near the ends.
    ASSERT_GT(slider->GetWidth(), 4.0f * slider->GetHandleSize());
    // A press before the handle lowers the value by one default step of 0.1 and does not jump to
    // the pointer.
    for (float expected : {0.4f, 0.3f})
    {
        EXPECT_TRUE(Press(slider, 0.001f, true));
        EXPECT_FLOAT_EQ(slider->GetValue(), expected);
        Press(slider, 0.001f, false);
        EXPECT_FLOAT_EQ(slider->GetValue(), expected) << "the release does not step again";
        EXPECT_FALSE(slider->IsDown());
    }
    EXPECT_TRUE(slider->HasFocus());
    EXPECT_TRUE(Press(slider, slider->GetWidth() - 0.001f, true));
    Press(slider, slider->GetWidth() - 0.001f, false);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.4f);
    // Three presses, three notifications; the releases add none.
    EXPECT_EQ(commands.size(), 3u);
}

TEST_F(SliderTest, DragMovesContinuouslyAndSnapsOnRelease)
{
    Fm3::GuiSlider* slider = Make(R"(grid="0.25" value="0.25")");
    ASSERT_NE(slider, nullptr);
    // The handle can move only over the track less its own length, so a pointer movement d changes
    // the value by d / travel times the range, which is 1 here.
    const float travel = slider->GetWidth() - slider->GetHandleSize();
    ASSERT_GT(travel, 0.0f);
    const float grab = HandleMiddle(slider);
    EXPECT_TRUE(Press(slider, grab, true));
    EXPECT_TRUE(slider->IsDown());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f) << "grabbing moves nothing";
    // None of these values lies on the grid of 0.25, so they show that a drag does not snap. The
    // last one goes back, to show that both directions follow the pointer.
    for (float v : {0.3f, 0.6f, 0.55f})
    {
        EXPECT_TRUE(Move(slider, grab + (v - 0.25f) * travel));
        EXPECT_NEAR(slider->GetValue(), v, 1e-5f);
        EXPECT_NEAR(Shown(slider, true), v * travel, 1e-5f) << "the handle follows the pointer";
    }
    // Released beside the slider: the release is the drag's, wherever it is.
    EXPECT_TRUE(Press(slider, grab + (0.6f - 0.25f) * travel, false));
    EXPECT_FALSE(slider->IsDown());
    // The release at 0.6 is 2.4 grid steps from 0, so the value snaps to two steps, 0.5, and the
    // handle moves there with it.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
    EXPECT_NEAR(Shown(slider, true), 0.5f * travel, 1e-5f);
    Move(slider, 0.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f) << "after the release a move drags no more";
}

// Every direction: the handle stays under the pointer that drags it, and
// the value grows towards the track's end.
TEST_F(SliderTest, HandleAndValueAgreeInEveryDirection)
{
    struct Case
    {
        const char* direction;
        const char* size;
        bool across;
        // The sign of the screen movement that raises the value.
        float raises;
    } cases[] = {
        {"right", R"(width="0.8" height="0.05")", true, 1.0f},
        {"left", R"(width="0.8" height="0.05")", true, -1.0f},
        {"down", R"(width="0.05" height="0.6")", false, 1.0f},
        {"up", R"(width="0.05" height="0.6")", false, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        // Each case builds its own dialog, and the node of handle pictures is replaced too,
        // because Make adds the pictures again.
        gui.reset();
        layout.Clear();
        models = new Fm3::Node;
        Fm3::GuiSlider* slider =
            Make(std::string("direction=\"") + c.direction + "\" value=\"0.25\" " + c.size);
        ASSERT_NE(slider, nullptr);
        const float extent = c.across ? slider->GetWidth() : slider->GetHeight();
        const float travel = extent - slider->GetHandleSize();
        ASSERT_GT(travel, 0.0f);
        const float before = Shown(slider, c.across);
        const bool mirrored = c.raises < 0.0f;
        // The value 0.25 is a quarter of the travel from the track's start, which for a left or up
        // slider is three quarters from the screen's left or top.
        EXPECT_NEAR(before, mirrored ? 0.75f * travel : 0.25f * travel, 1e-5f);

        const float grab = HandleMiddle(slider);
        ASSERT_TRUE(Press(slider, grab, true));
        ASSERT_TRUE(slider->IsDown());
        // Half the travel along the track adds 0.5 to the value in all four directions, 0.25 to
        // 0.75, while the screen movement takes the sign of raises.
        Move(slider, grab + 0.5f * travel);
        EXPECT_NEAR(slider->GetValue(), 0.75f, 1e-5f);
        EXPECT_NEAR(Shown(slider, c.across) - before, c.raises * 0.5f * travel, 1e-5f);
        Press(slider, grab + 0.5f * travel, false);

        Press(slider, 0.001f, true);
        Press(slider, 0.001f, false);
        // One default step down from the dragged value: 0.75 - 0.1.
        EXPECT_NEAR(slider->GetValue(), 0.65f, 1e-5f) << "a press before the handle steps down";
    }
}

TEST_F(SliderTest, SliderWithoutRangeOrTravelKeepsItsHandleAndHasNoNaN)
{
    // The first two cases leave a range of 0, the third a travel that is not positive. Both are
    // divisors when a position is turned into a value or back.
    struct Case
    {
        const char* title;
        const char* attributes;
        float value;
    } cases[] = {
        {"max equals min", R"(min="0.5" max="0.5" value="0.5")", 0.5f},
        {"max equals min with a grid", R"(min="2" max="2" grid="0" value="2")", 2.0f},
        {"a handle longer than its track", R"(direction="down" value="0.5")", 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        gui.reset();
        layout.Clear();
        models = new Fm3::Node;
        Fm3::GuiSlider* slider = Make(c.attributes);
        ASSERT_NE(slider, nullptr);
        const bool noRange = slider->GetMax() == slider->GetMin();
        // A division by such a 0 would show up as an infinity or NaN in the value, the handle
        // position or the placement of any of the four state nodes, so all of them are looked at.
        const auto finite = [&]()
        {
            for (int i = 0; i < 4; ++i)
            {
                const Fm3::Vector3f t = slider->GetStateNode(i)->local.GetTranslate();
                const Fm3::Vector3f s = slider->GetStateNode(i)->local.GetScale();
                for (float f : {t.x, t.y, t.z, s.x, s.y, s.z})
                {
                    if (!std::isfinite(f))
                        return false;
                }
            }
            return std::isfinite(slider->GetValue()) && std::isfinite(slider->GetHandlePosition());
        };
        EXPECT_TRUE(finite());
        if (noRange)
        {
            EXPECT_FLOAT_EQ(slider->GetHandlePosition(), 0.0f) << "the handle stays at the start";
        }

        const float grab = HandleMiddle(slider);
        Press(slider, grab, true);
        Move(slider, grab + 0.02f);
        Fm3::MouseEvent drag = At(slider, grab + 0.02f);
        // Drag is also called directly, since its result tells whether anything changed, which the
        // event functions do not show.
        EXPECT_FALSE(slider->Drag(&drag, false)) << "a drag over no length changes nothing";
        Press(slider, grab + 0.02f, false);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
        // Without a range the new value can only be clamped back. A key step and an update follow,
        // as each of them places the handle anew.
        slider->SetValue(c.value + 1.0f, true);
        slider->NotifyObtainFokus();
        Key(KeyLeft, true);
        EXPECT_TRUE(finite());
        slider->Update(1.0f);
        EXPECT_TRUE(finite());
    }
}

} // namespace
} // namespace ButtonTests
