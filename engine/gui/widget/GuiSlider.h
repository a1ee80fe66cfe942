#pragma once

#include "engine/gui/widget/GuiButton.h"

class TiXmlElement;

namespace Fm3
{

class GuiSystem;

// A value between a minimum and a maximum shown as a handle on a track (tag
// "slider"): the button's state pictures form the handle. The arrow keys and
// clicks beside the handle move the value by the step, the handle can be
// dragged, and a grid (0: none) snaps the value on clicks, keys and the
// release of a drag. The track runs "right" (min at the left end), "left"
// (min at the right end), "down" (min at the top) or "up" (min at the
// bottom). A slider whose max equals its min keeps its handle at the start.
class GuiSlider : public GuiButton
{
    FM3_DECLARE_TYPE

public:
    enum Direction
    {
        DirectionRight = 0,
        DirectionLeft = 1,
        DirectionUp = 2,
        DirectionDown = 3
    };

    // Reads, after the button's attributes (with "width" 1, "height" 0.05
    // and "src" "sliderHandle" unless given), "scale", "min", "max" (min or
    // more), "value" (min to max), "step" (0.01 to max - min), "grid" (0 to
    // max - min) and "direction"; then sets the grid and the value, snapped.
    GuiSlider(GuiSystem* gui, const TiXmlElement* xml);
    ~GuiSlider() override;

    // The factory of the tag "slider".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The track takes its share of the parent's width (in window heights);
    // the handle is sized along the track and placed at the value.
    void Update(float parentWidth) override;
    bool HandleEvent(Event* event) override;
    // The button's node; the track's share of the width is taken from it.
    Pointer<Node> CreateNode(GuiSystem* system) override;
    // While the handle is down it shows down, with or without the mouse
    // over.
    void SetMouseOver(bool over) override;

    // Clamped to [min, max] and, with snap and a grid, moved to the nearest
    // grid point inside the range; the handle follows. The value set.
    virtual float SetValue(float x, bool snap);
    // The value follows a min above it and a max below it; the handle stays.
    virtual void SetMin(float x);
    virtual void SetMax(float x);
    virtual void SetStep(float x);
    // A value off the new grid snaps down to it; the handle stays.
    virtual void SetGrid(float x);
    virtual float GetValue() const;
    virtual float GetMin() const;
    virtual float GetMax() const;
    virtual float GetStep() const;
    virtual float GetGrid() const;
    // The value at the pointer of the event, kept at the distance at which
    // the handle was grabbed; true when the value changed. A track without
    // range or without length to travel changes nothing.
    virtual bool Drag(Event* event, bool snap);

    int GetDirection() const { return direction; }
    float GetHandleSize() const { return handleSize; }
    float GetHandleScale() const { return handleScale; }
    // The handle's place along the track, from its start.
    float GetHandlePosition() const;

protected:
    // Whether the track runs across (right or left) rather than down or up.
    bool IsHorizontal() const { return direction == DirectionRight || direction == DirectionLeft; }
    // The track's length.
    float GetExtent() const;
    // (value - min) / (max - min); 0 without range.
    float GetFraction() const;
    // The distance of the event's pointer from the track's start, measured
    // in the track's direction; false for an event without position.
    bool GetTrackPosition(Event* event, float& t) const;
    // Moves every state node to the handle's place.
    void PlaceHandle();

    float handleSize;
    float handleScale;
    int direction;
    float value;
    float minimum;
    float maximum;
    float step;
    float grid;
    float dragOffset;

private:
    // The width CreateNode left (the track's share of its parent's width
    // in window heights), which every layout pass starts from.
    float trackShare;
};

} // namespace Fm3
