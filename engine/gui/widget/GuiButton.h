#pragma once

#include "engine/gui/element/GuiElement.h"

namespace Fm3
{

// A push button: its down, focus and disabled marks and its four keyboard
// neighbours (0 right, 1 up, 2 left, 3 down; 4 tab). So far only what the
// containers' navigation, focus and radio queries use: no caption, pictures,
// neighbour names, event handling or factory yet; it keeps the size it was
// made with.
class GuiButton : public GuiElement
{
    FM3_DECLARE_TYPE

public:
    GuiButton(GuiElementHost* host, const String& name, float width, float height);

    void Update(float width) override;

    // The neighbours up, down, left and right, in that order.
    virtual void ResolveNeighbours();
    virtual void SetNeighbour(int direction, GuiButton* button);
    virtual bool HasFocus() const;
    virtual void SetFocus();
    // Takes the keyboard focus: every button of its dialog loses its focus
    // mark, then this one shows it.
    virtual void NotifyObtainFokus();
    virtual void BroadcastReleaseFokus();
    virtual bool IsDown() const;
    virtual bool IsDisabled() const;
    // Stores the down mark; false when it did not change.
    virtual bool SetSelected(bool newDown);
    virtual void SetDisabled(bool newDisabled);
    // Cleared first; a disabled or invisible button keeps none. Otherwise the
    // nearest button in the direction, searched from the button's centre
    // through the whole dialog.
    virtual void ResolveNeighbour(int direction);

    // The resolved neighbour of the direction (0..4); null when none.
    GuiButton* GetNeighbour(int direction) const;

protected:
    bool down;
    bool hasFocus;
    bool disabled;
    GuiButton* neighbours[5];
};

} // namespace Fm3
