/*
 * Turns pointer and key input into a number between minimum and maximum and shows it as the place
 * of the button's pictures along a track. HandleEvent either steps the value or starts a drag;
 * Drag converts the pointer's distance from the track's start into a value, SetValue clamps and
 * snaps it, and PlaceHandle moves the pictures. The inherited down flag marks a drag in progress.
 * CreateNode has to run before Update, which starts from the trackShare recorded there and sets
 * the handleSize that placing and dragging depend on.
 */
#include "engine/gui/widget/GuiSlider.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiScreen.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/runtime/system/System.h"

#include <tinyxml.h>

#include <cfloat>
#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiSlider, "Fm3.GuiSlider", GuiButton)

namespace
{

const char* const SliderDirectionNames[] = {"right", "left", "up", "down"};

// Engine key ids.
constexpr int kSliderKeyRight = 12;
constexpr int kSliderKeyLeft = 14;

} // namespace

GuiSlider::GuiSlider(GuiSystem* system, const TiXmlElement* xml)
    : GuiButton(system, xml), handleSize(1.0f), handleScale(1.0f), direction(DirectionRight), value(0.0f),
      minimum(0.0f), maximum(1.0f), step(0.1f), grid(0.0f), dragOffset(0.0f), trackShare(0.0f)
{
    if (!xml || !xml->Attribute("width"))
        width = 1.0f;
    if (!xml || !xml->Attribute("height"))
        height = 0.05f;
    if (!xml || !xml->Attribute("src"))
        src = String("sliderHandle");
    // Keeps the inherited share in step with the width, which may just have been defaulted.
    widthShare = width;
    XmlAttributeReader* reader = system && xml ? system->GetAttributeReader() : nullptr;
    if (reader)
    {
        reader->ReadFloat(&handleScale, String("scale"), false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&minimum, String("min"), false, -FLT_MAX, FLT_MAX);
        // With a min of 5 the default maximum of 1 is raised to 5, so the reads below get a range
        // that is not inverted.
        maximum = minimum > maximum ? minimum : maximum;
        reader->ReadFloat(&maximum, String("max"), false, minimum, FLT_MAX);
        reader->ReadFloat(&value, String("value"), false, minimum, maximum);
        reader->ReadFloat(&step, String("step"), false, 0.01f, maximum - minimum);
        reader->ReadFloat(&grid, String("grid"), false, 0.0f, maximum - minimum);
        reader->ReadEnum(&direction, String("direction"), SliderDirectionNames, 4, false);
    }
    // SetGrid comes first and cuts the value down to a grid point, which SetValue then finds in
    // place; the other way round the value would go to the nearest point.
    SetGrid(grid);
    SetValue(value, true);
    handleSize = 1.0f;
}

GuiSlider::~GuiSlider() = default;

GuiElement* GuiSlider::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiSlider(gui, xml);
}

Pointer<Node> GuiSlider::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiButton::CreateNode(system);
    made->SetName(String("<slider id=\"") + name + String("\">"));
    // Until this is set the share is 0 and Update would give the track no width.
    trackShare = width;
    return made;
}

float GuiSlider::GetExtent() const
{
    return IsHorizontal() ? width : height;
}

float GuiSlider::GetFraction() const
{
    // Without range every value is the minimum: the handle stays at the
    // start.
    const float range = maximum - minimum;
    // Written as a negated test so that a range that is not a number ends here too.
    if (!(range > 0.0f))
        return 0.0f;
    return (value - minimum) / range;
}

float GuiSlider::GetHandlePosition() const
{
    // The handle's own size is left out of the way it can travel: on a track of 1 with a handle of
    // 0.2, half way is 0.4, and the maximum is 0.8, where the handle ends flush with the track.
    return GetFraction() * (GetExtent() - handleSize);
}

void GuiSlider::PlaceHandle()
{
    const float along = GetHandlePosition();
    // A mirrored track starts at the far end: its handle lies as far from
    // that end as a plain one's from the near end.
    float place = along;
    // On a track of 1, a handle of 0.2 that is 0.2 along is placed at 1 - 0.2 - 0.2 = 0.6.
    if (direction == DirectionLeft || direction == DirectionUp)
        place = GetExtent() - handleSize - along;
    const Vector3f translate = IsHorizontal() ? Vector3f(place, 0.0f, 0.0f) : Vector3f(0.0f, place, 0.0f);
    // All states move together, so a change of picture does not make the handle jump.
    for (const Pointer<Node>& state : stateNodes)
    {
        if (state)
            state->local.SetTranslate(translate);
    }
}

void GuiSlider::Update(float parentWidth)
{
    const float screenAspect = ScreenAspectRatio();
    width = screenAspect * parentWidth * trackShare;
    // Across, the handle is as wide as half the track's height on the
    // window; down, its share of the track's width.
    handleSize = IsHorizontal() ? screenAspect * handleScale * height * 0.5f : handleScale * width;
    const Vector3f scale = IsHorizontal() ? Vector3f(handleSize, aspect * height, 1.0f)
                                          : Vector3f(width, height * handleSize * aspect, 1.0f);
    for (const Pointer<Node>& state : stateNodes)
    {
        if (state)
            state->local.SetScale(scale);
    }
    // Has to follow the new width and handleSize, since both enter the handle's position.
    PlaceHandle();
    if (frame)
        frame->local.SetScale(Vector3f(width, aspect * height, 1.0f));
}

bool GuiSlider::GetTrackPosition(Event* event, float& t) const
{
    float px = 0.0f;
    float py = 0.0f;
    if (!GetEventPosition(event, px, py))
        return false;
    // Not clamped: the pointer may lie beyond either end, and SetValue limits what comes of it. On
    // a mirrored track of 1 a pointer at 0.3 gives 0.7.
    t = IsHorizontal() ? px : py;
    if (direction == DirectionLeft || direction == DirectionUp)
        t = GetExtent() - t;
    return true;
}

bool GuiSlider::HandleEvent(Event* event)
{
    if (!event || disabled || !IsVisible())
        return false;
    const bool isKey = event->IsKindOf(KeyEvent::ClassType());
    // While the handle is held, pointer events belong to the drag without a hit test. The value is
    // not snapped here, so the handle follows smoothly even with a grid.
    if (down && !isKey && IsPointerEvent(event))
    {
        if (Drag(event, false))
            Notify();
        return true;
    }
    if (!isKey)
        return GuiButton::HandleEvent(event);
    const auto* key = static_cast<const KeyEvent*>(event);
    const bool pressed = key->state != 0;
    // Key events of device 1 are presses at the pointer, tested against the element's place; those
    // of device 0 come from the keyboard and need the focus.
    if (key->device == 1)
    {
        if (pressed && HitTest(event))
        {
            if (dialog)
                dialog->SetFocus(this);
            NotifyObtainFokus();
            const float before = value;
            float t = 0.0f;
            GetTrackPosition(event, t);
            // The point p lies within the handle, so one handle size to each side covers it. On a
            // track of 1 with a handle of 0.1 at half value, p is 0.5: a click below 0.4 steps
            // down, one above 0.6 steps up, and one between grabs the handle.
            const float p = GetFraction() * GetExtent();
            if (t + handleSize < p)
            {
                SetValue(value - step, true);
            }
            else if (t - handleSize > p)
            {
                SetValue(value + step, true);
            }
            else
            {
                // Where in the handle it was grabbed: a pointer at 0.52 on a handle at 0.45 gives
                // 0.07, which Drag takes off again so that the value does not jump.
                dragOffset = t - GetHandlePosition();
                SetSelected(true);
            }
            if (value != before)
                Notify();
            return true;
        }
        if (down)
        {
            // The release of a drag, wherever the pointer is.
            SetSelected(false);
            Drag(event, true);
            // Sent even when the snap changed nothing, so the parent hears of the end of the drag.
            Notify();
            return true;
        }
        return GuiButton::HandleEvent(event);
    }
    if (key->device == 0 && pressed && hasFocus &&
        (key->keyId == kSliderKeyLeft || key->keyId == kSliderKeyRight))
    {
        SetValue(key->keyId == kSliderKeyLeft ? value - step : value + step, true);
        Notify();
        return true;
    }
    return GuiButton::HandleEvent(event);
}

bool GuiSlider::Drag(Event* event, bool snap)
{
    const float range = maximum - minimum;
    const float travel = GetExtent() - handleSize;
    float t = 0.0f;
    // No range, or a handle that fills the track: there is nothing to move.
    if (!(range > 0.0f) || !(travel > 0.0f) || !GetTrackPosition(event, t))
        return false;
    const float before = value;
    // The inverse of GetHandlePosition: for a range of 0 to 10, a travel of 0.8, a pointer at 0.5
    // and an offset of 0.1, the value is 0.4 / 0.8 * 10 = 5.
    SetValue(minimum + (t - dragOffset) / travel * range, snap);
    return value != before;
}

void GuiSlider::SetMouseOver(bool over)
{
    if (down)
        ShowState(over ? 3 : 2);
    else if (over != mouseOver)
        ShowState(over ? 1 : 0);
    mouseOver = over;
}

float GuiSlider::SetValue(float x, bool snap)
{
    float v = x < minimum ? minimum : (x > maximum ? maximum : x);
    if (grid != 0.0f && snap)
    {
        // Grid points count from minimum. With 0 to 10 and a grid of 4, 5 becomes 4; 10 rounds to
        // 12, which is beyond the maximum, and so ends at 8.
        v = minimum + grid * std::floor((v - minimum) / grid + 0.5f);
        // The nearest grid point may lie beyond a max that is off the grid:
        // the last one inside the range is taken.
        if (v > maximum)
            v = minimum + grid * std::floor((maximum - minimum) / grid);
    }
    value = v;
    PlaceHandle();
    return GetValue();
}

void GuiSlider::SetMin(float x)
{
    // Only value is adjusted, so the caller has to keep min at or below max. The next Update
    // places the handle.
    minimum = x;
    if (x > value)
        value = x;
}

void GuiSlider::SetMax(float x)
{
    maximum = x;
    if (x < value)
        value = x;
}

void GuiSlider::SetStep(float x)
{
    step = x;
}

void GuiSlider::SetGrid(float x)
{
    grid = x;
    // 0 stands for no grid and has to leave before the division.
    if (x == 0.0f)
        return;
    // Cuts toward the minimum where SetValue rounds: with a minimum of 0 and a grid of 4, 7
    // becomes 4 here and 8 there.
    const float quotient = (value - minimum) / x;
    if (quotient != std::trunc(quotient))
        value = minimum + x * std::trunc(quotient);
}

float GuiSlider::GetValue() const
{
    return value;
}

float GuiSlider::GetMin() const
{
    return minimum;
}

float GuiSlider::GetMax() const
{
    return maximum;
}

float GuiSlider::GetStep() const
{
    return step;
}

float GuiSlider::GetGrid() const
{
    return grid;
}

} // namespace Fm3
